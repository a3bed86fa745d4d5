// The start of the main sequence against a local update endpoint: rows, events, the update
// question and the banners each outcome ends in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "hosttools/exe_path.h"
#include "https_server.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "sequence/host_os.h"
#include "sequence/startup_checks.h"
#include "ui/banners.h"
#include "ui/status.h"
#include "update_test_support.h"

namespace {

using vlmtest::Reply;
using Row = std::tuple<std::string, std::string, int>;  // name, result, level
using Banner = std::tuple<vlm::BannerKind, std::string, int>;

// kOldProgram is the tool file's content before each run and kNewProgram is what the server hands
// out for download. The served digest is made from kOldProgram only for SameDigest, so only that
// endpoint makes the client see its own copy as current.
const std::string kOldProgram = "program, old edition";
const std::string kNewProgram = "program, new edition";
// Suffix that every expected exit banner ends with.
const std::string kExit = "\n\nНажмите ENTER для выхода";
// The answerer records this text joined with both button labels, and the check near the end of the
// loop compares that joined form.
const char* const kQuestion = "Обнаружена новая версия корректирующего скрипта. Скачать и обновить сейчас ?";

// How the local server behaves in each case. Unreachable points the client at port 1 on loopback
// instead of the server. SameDigest and NewProgram differ only in which content the .md5 digest is
// made from. HeadRefused serves the new digest but answers 405 to every HEAD request.
enum class Endpoint { Unreachable, SameDigest, NewProgram, HeadRefused };

// One table row: inputs (endpoint, answer, prepare hook), then the expected return value, InfoData
// rows, InfoEvents rows, whether the question came up, exit banners and the tool file's content
// afterwards.
struct StartCase {
    const char* name;
    Endpoint endpoint;
    int answer;                       // what the user presses on the update question
    // Runs after tool, tool.bak and the start info are set and before the server starts; null
    // means nothing extra.
    std::function<void(const std::string& bin)> prepare;
    bool goesOn;
    std::vector<Row> rows;
    std::vector<Row> events;
    bool asked;
    std::vector<Banner> banners;
    // Empty when prepare deleted the tool, because readFile yields an empty string for a missing
    // file.
    std::string programAfter;
};

class StartupChecks : public ::testing::Test {
protected:
    // The PKI is made once for the whole suite and shared by every test in it; failure shows as an
    // empty caFile, which SetUp checks.
    static void SetUpTestSuite() { pki_ = vlmtest::makeTestPki(); }

    void SetUp() override {
        // A missing CA fails each test instead of skipping it, so a broken openssl setup stays
        // visible.
        ASSERT_FALSE(pki_.caFile.empty()) << "the openssl command could not make the test CA";
        // The server answers only the Linux installer paths, so other hosts would see 404s.
        if (vlm::getCurrentHostOS().first != "Linux x64") GTEST_SKIP() << "the endpoint serves the Linux installer";
        root_ = vlmtest::makeTempFolder();
        ASSERT_FALSE(root_.empty());
        // Waits inside the sequence go through this hook and shrink to 1 ms; TearDown puts the
        // default back.
        vlm::setSleepFunction([](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        // Only Exit banners are kept, so the expected lists hold nothing else.
        vlm::setBannerObserver([this](vlm::BannerKind kind, const std::string& text, int level) {
            if (kind == vlm::BannerKind::Exit) banners_.emplace_back(kind, text, level);
        });
        // Each question is stored as "text|button1|button2". The return value is answer_, which
        // the loop sets per case before running the sequence.
        vlm::setQuestionAnswerer([this](const std::string& txt, const std::string& b1, const std::string& b2) {
            questions_.push_back(txt + "|" + b1 + "|" + b2);
            return answer_;
        });
    }

    // The hooks capture this, so they are cleared before the fixture goes away.
    void TearDown() override {
        vlm::setSleepFunction(nullptr);
        vlm::setBannerObserver(nullptr);
        vlm::setQuestionAnswerer(nullptr);
        if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // Turns InfoElement lists into name, result, level tuples so that a whole list compares in
    // order with one EXPECT_EQ.
    static std::vector<Row> rowsOf(const std::vector<vlm::InfoElement>& list) {
        std::vector<Row> rows;
        for (const auto& e : list) rows.emplace_back(e.infoName, e.infoResult, e.infoLevel);
        return rows;
    }

    static vlmtest::TestPki pki_;
    std::string root_;
    int answer_ = 0;
    std::vector<Banner> banners_;
    std::vector<std::string> questions_;
};

// Definition of the suite-wide static filled by SetUpTestSuite.
vlmtest::TestPki StartupChecks::pki_;

TEST_F(StartupChecks, OutcomesOfTheFirstStretch) {
    // Rows that recur across many cases: the host check event and its data row, and the online
    // check event and its data row.
    const Row host{"Проверка операционной системы", "OK", 1};
    const Row hostRow{"Host OS", "Linux x64", 1};
    const Row online{"Проверка доступа в Интернет", "OK", 1};
    const Row onlineRow{"Интернет", "ДА", 1};
    // For example, "newer published, declined" serves the new digest and answers 2. The question
    // comes up once, the sequence goes on with the script version row at level 2, and the tool
    // keeps kOldProgram. The same endpoint with answer 1 stops the sequence, leaves kNewProgram in
    // the tool and ends in a level 1 exit banner.
    const StartCase cases[] = {
        {"offline", Endpoint::Unreachable, 1, nullptr, true,
         {hostRow, {"Интернет", "НЕТ", 2}, {"Версия скрипта", "Не проверялась", 5}},
         {host, {"Проверка доступа в Интернет", "ДОСТУП ОТСУТСТВУЕТ", 2}}, false, {}, kOldProgram},
        {"current", Endpoint::SameDigest, 1, nullptr, true,
         {hostRow, onlineRow, {"Версия скрипта", "Актуальная", 1}}, {host, online}, false, {}, kOldProgram},
        {"newer published, declined", Endpoint::NewProgram, 2, nullptr, true,
         {hostRow, onlineRow, {"Версия скрипта", "Устаревшая", 2}}, {host, online}, true, {}, kOldProgram},
        {"newer published, updated", Endpoint::NewProgram, 1, nullptr, false, {hostRow, onlineRow},
         {host, online, {"Загрузка обновления корректирующего скрипта", "OK", 1},
          {"Обновление корректирующего скрипта", "УСПЕШНО", 1}},
         true, {{vlm::BannerKind::Exit, "Скрипт обновлен - перезапустите !" + kExit, 1}}, kNewProgram},
        {"update fails", Endpoint::HeadRefused, 1, nullptr, false, {hostRow, onlineRow},
         {host, online, {"Загрузка обновления корректирующего скрипта", "СБОЙ", 3}}, true,
         {{vlm::BannerKind::Exit,
           "Фатальная ошиибка. Корректирующий скрипт не смог обновиться. Попробуйте еще раз.\nERROR: 1003" + kExit, 3}},
         kOldProgram},
        {"working folder cannot be made", Endpoint::SameDigest, 1,
         [](const std::string& bin) { vlmtest::writeFile(bin + "/velmora_perm_tmp", "in the way"); }, false,
         {hostRow}, {host}, false,
         {{vlm::BannerKind::Exit,
           "Фатальная ошиибка. Инсталлятору не достататочно прав для создания временных файлов. Запустите от "
           "имени Администратора и/или отключите антивирус" + kExit, 4}},
         kOldProgram},
        {"own fingerprint unreadable", Endpoint::SameDigest, 1,
         [](const std::string& bin) { ::unlink((bin + "/tool").c_str()); },
         false, {hostRow}, {host}, false,
         {{vlm::BannerKind::Exit, "Фатальная внутренняя ошиибка.  getSelfMD5()." + kExit, 4}}, ""},
    };
    // Each case reuses the one fixture, so all shared state is reset by hand at the top of the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without these resets, rows and events from earlier cases would pile up in InfoData and
        // InfoEvents.
        vlm::resetGlobalsForTest();
        vlm::resetStatusForTest();
        banners_.clear();
        questions_.clear();
        answer_ = c.answer;
        // Each case gets its own folder named by its index in the table (pointer difference), e.g.
        // "0" for offline and "6" for the last case.
        const std::string bin = root_ + "/" + std::to_string(&c - cases);
        ::mkdir(bin.c_str(), 0755);
        vlmtest::writeFile(bin + "/tool", kOldProgram, 0755);
        // Present in every case; cases that go on must have removed it, as checked at the end of
        // the loop.
        vlmtest::writeFile(bin + "/tool.bak", "left by a Windows update");
        vlm::setStartInfo("tool", bin);
        if (c.prepare) c.prepare(bin);

        // The handler holds c by reference, which stays valid because the server lives only for
        // this loop pass.
        vlmtest::HttpsServer server(pki_, [&c](const std::string& method, const std::string& path) {
            // The HEAD check comes before path matching, so in HeadRefused every HEAD gets 405
            // whatever the path, while GETs are still served.
            if (c.endpoint == Endpoint::HeadRefused && method == "HEAD") return Reply{405, {}, ""};
            if (path == "/installer/vlm-perms-linux.md5") {
                // The digest line ends with a newline, so the client must accept a trailing line
                // break.
                return Reply{200, {}, vlmtest::md5Text(c.endpoint == Endpoint::SameDigest ? kOldProgram : kNewProgram) + "\n"};
            }
            if (path == "/installer/vlm-perms-linux") return Reply{200, {}, kNewProgram};
            return Reply{404, {}, "not here"};
        });
        ASSERT_TRUE(server.started());
        // For Unreachable the server still runs but is never contacted.
        const vlm::UpdateEndpoint endpoint{
            c.endpoint == Endpoint::Unreachable ? "https://127.0.0.1:1/installer/" : server.url("/installer/"), pki_.caFile};

        // The return value tells whether the main sequence may go on past these checks.
        EXPECT_EQ(vlm::RunStartupChecks(endpoint), c.goesOn);
        EXPECT_EQ(rowsOf(vlm::InfoData), c.rows);
        EXPECT_EQ(rowsOf(vlm::InfoEvents), c.events);
        // The question may come up at most once; its exact wording is checked only when it was
        // expected.
        EXPECT_EQ(questions_.size(), c.asked ? 1u : 0u);
        if (c.asked && !questions_.empty()) {
            EXPECT_EQ(questions_[0], std::string(kQuestion) + "|ДА|Нет");
        }
        EXPECT_EQ(banners_, c.banners);
        EXPECT_EQ(vlmtest::readFile(bin + "/tool"), c.programAfter);
        // Only cases that go on must have set up the working folder (with a trailing slash) and
        // cleared tool.bak.
        if (c.goesOn) {
            EXPECT_EQ(vlm::tmpDirPath, bin + "/velmora_perm_tmp/");
            EXPECT_EQ(::access((bin + "/tool.bak").c_str(), F_OK), -1) << "the old Windows copy is removed";
        }
    }
}

}  // namespace
