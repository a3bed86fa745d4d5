/*
 * Runs the correction pass and turns its result into the final banner. A failure gets a fatal text
 * chosen by result code. A success gets a text saying which seat rows were corrected, taken from
 * the discovered units and the identified generation, and ending with the VIN.
 */
#include "sequence/outcome_report.h"

#include "correction/correction_pass.h"
#include "sequence/globals.h"
#include "ui/banners.h"
#include "ui/status.h"

namespace vlm {

std::string correctionFailureText(int result) {
    switch (result) {
    case 1: return "Фатальная ошиибка. Не удается подключиться к блоку. Попробуйте еще раз.";
    case 3: return "Фатальная ошиибка. Сбой обработки результата удаленной команды. Попробуйте еще раз.";
    case 5: return "Фатальная ошиибка. Магазин и/или Drivenix не установлены.";
    case 7: return "Фатальная ошиибка. Не найдена подпись приложения VLM.";
    case 8: return "Фатальная ошиибка. Ошибка кросс-проверки подписией приложений VLM.";
    // 2, and any result the pass does not define: still a failure, never a success.
    default: return "Фатальная ошиибка. Сбой выполения удаленной команды. Попробуйте еще раз.";
    }
}

std::string correctionSuccessText() {
    constexpr const char* bothRows =
        "Коррекция успешно завершена на обоих рядах! Спасибо, что выбрали Velmora. Приятного использования.\n";
    constexpr const char* oneRow =
        "Коррекция успешно завершена на одном ряду! Спасибо, что выбрали Velmora. Приятного использования.\n";
    std::string info_txt;
    // The order matters. Two discovered units win first. Only then does a restyled car with one
    // unit report either no rear screen or both rows, since its single unit serves both.
    if (!f_sid.empty() && !r_sid.empty()) {
        info_txt = bothRows;
    } else if (isRestyle && isRestWithoutRear) {
        info_txt = "Коррекция успешно завершена! Спасибо, что выбрали Velmora. Приятного использования.\n";
    } else if (isRestyle) {
        // The one unit of a restyled car serves the rear screen too.
        info_txt = bothRows;
    } else if (!r_sid.empty()) {
        // Only the rear unit was found on a classic car, so the front screens remain to be done
        // after moving the cable.
        info_txt = std::string(oneRow) + "Для передних экранов переключите USB-шнур и запустите скрипт еще раз\n";
    } else {
        info_txt = std::string(oneRow) + "Для заднего экрана переключите USB-шнур и запустите скрипт еще раз\n";
    }
    return info_txt + "\n VIN:" + VIN + "\n";
}

int RunCorrectionAndReport() {
    const int result = processWithInstallation();
    if (result != 0) {
        ShowInfoBanner(correctionFailureText(result), InfoError);
    } else {
        ShowInfoBanner(correctionSuccessText(), InfoNormal);
    }
    // The result is passed through unchanged; mainSequenceTask ignores it.
    return result;
}

}  // namespace vlm
