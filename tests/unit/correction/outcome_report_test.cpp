/*
 * Checks the closing texts of a correction run. The success text is chosen from which unit ids are
 * set and from the two generation flags, and it is always followed by a VIN line. The failure text
 * is looked up by result code.
 */
#include "sequence/outcome_report.h"

#include <gtest/gtest.h>

#include "sequence/globals.h"

namespace vlm {
namespace {

const std::string kBoth =
    "Коррекция успешно завершена на обоих рядах! Спасибо, что выбрали Velmora. Приятного использования.\n";
const std::string kOne =
    "Коррекция успешно завершена на одном ряду! Спасибо, что выбрали Velmora. Приятного использования.\n";

// One car setup: the front and rear unit ids (an empty string when unset), the generation flags,
// and the expected success text before the VIN line.
struct SuccessCase {
    const char* name;
    const char* front;
    const char* rear;
    bool restyle;
    bool withoutRear;
    std::string text;
};

class FinalTextTest : public ::testing::TestWithParam<SuccessCase> {};

// Globals are reset first so that values from an earlier parameter cannot leak in. The expected
// string is c.text, then a line break, then " VIN:" and the VIN.
TEST_P(FinalTextTest, NamesTheCorrectedRowsAndRepeatsTheVin) {
    const SuccessCase& c = GetParam();
    resetGlobalsForTest();
    f_sid = c.front;
    r_sid = c.rear;
    isRestyle = c.restyle;
    isRestWithoutRear = c.withoutRear;
    VIN = "HLX33B121N0004217";
    EXPECT_EQ(correctionSuccessText(), c.text + "\n VIN:HLX33B121N0004217\n");
}

// A restyled car with no rear id still gets the both-rows text unless isRestWithoutRear is set. A
// classic car with only one id gets the one-row text plus a prompt to switch the cable for the
// other screens.
INSTANTIATE_TEST_SUITE_P(
    Cars, FinalTextTest,
    ::testing::Values(
        SuccessCase{"ClassicBothUnits", "HU01f", "HU02r", false, false, kBoth},
        SuccessCase{"RestyledWithoutRear", "HU03f", "", true, true,
                    "Коррекция успешно завершена! Спасибо, что выбрали Velmora. Приятного использования.\n"},
        SuccessCase{"RestyledWithRear", "HU03f", "", true, false, kBoth},
        SuccessCase{"ClassicRearOnly", "", "HU02r", false, false,
                    kOne + "Для передних экранов переключите USB-шнур и запустите скрипт еще раз\n"},
        SuccessCase{"ClassicFrontOnly", "HU01f", "", false, false,
                    kOne + "Для заднего экрана переключите USB-шнур и запустите скрипт еще раз\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Codes 1, 2, 3, 5, 7 and 8 each have their own text. No other code is checked here.
TEST(FatalTextTest, OneTextPerResult) {
    EXPECT_EQ(correctionFailureText(1), "Фатальная ошиибка. Не удается подключиться к блоку. Попробуйте еще раз.");
    EXPECT_EQ(correctionFailureText(2), "Фатальная ошиибка. Сбой выполения удаленной команды. Попробуйте еще раз.");
    EXPECT_EQ(correctionFailureText(3),
              "Фатальная ошиибка. Сбой обработки результата удаленной команды. Попробуйте еще раз.");
    EXPECT_EQ(correctionFailureText(5), "Фатальная ошиибка. Магазин и/или Drivenix не установлены.");
    EXPECT_EQ(correctionFailureText(7), "Фатальная ошиибка. Не найдена подпись приложения VLM.");
    EXPECT_EQ(correctionFailureText(8), "Фатальная ошиибка. Ошибка кросс-проверки подписией приложений VLM.");
}

}  // namespace
}  // namespace vlm
