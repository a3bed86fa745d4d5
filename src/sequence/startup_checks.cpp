/*
 * Runs the checks before the car is touched, in a fixed order: host platform, write permission,
 * the program's own hash and path, and the remote installer hash that decides online or offline
 * mode. Each fatal step shows a critical banner and returns false. A differing remote hash leads
 * to a question, and choosing the update runs the updater and always ends the sequence. The
 * results are published through HostOS, isOfflineMode and the status rows.
 */
#include "sequence/startup_checks.h"

#include <chrono>
#include <cstdio>

#include "hosttools/exe_path.h"
#include "hosttools/workdir.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "sequence/host_os.h"
#include "ui/banners.h"
#include "ui/status.h"
#include "update/fingerprints.h"
#include "update/self_updater.h"

namespace vlm {

bool RunStartupChecks() { return RunStartupChecks(defaultUpdateEndpoint()); }

bool RunStartupChecks(const UpdateEndpoint& endpoint) {
    // Host check: always at least 2 s with the event showing "0 %".
    addEventData("Проверка операционной системы", 0, 100, InfoScaleType_percent);
    waitFor(std::chrono::seconds(2));
    auto [hostText, hostCode] = getCurrentHostOS();
    // It is assigned before the code is tested, so an unsupported host leaves HostOS empty.
    HostOS = hostText;
    if (hostCode != 0) {
        addInfoData("Host OS", platformTag(), InfoCritical);
        finishEventData("ОШИБКА", InfoCritical);
        ShowInfoBanner("Работа установщика на этой (" + platformTag() + ") Операционной Системе не поддерживается",
                       InfoCritical);
        return false;
    }
    finishEventData("OK", InfoNormal);
    addInfoData("Host OS", HostOS, InfoNormal);

    if (CheckWritePermission() != 0) {
        ShowInfoBanner("Фатальная ошиибка. Инсталлятору не достататочно прав для создания временных файлов. "
                       "Запустите от имени Администратора и/или отключите антивирус",
                       InfoCritical);
        return false;
    }

    const auto [localHashMD5, selfCode] = getSelfMD5();
    if (selfCode != 0) {
        ShowInfoBanner("Фатальная внутренняя ошиибка.  getSelfMD5().", InfoCritical);
        return false;
    }

    const auto [exePath, resolved] = getSelfExename();
    if (!resolved) {
        ShowInfoBanner("Фатальная внутренняя ошиибка.  getSelfExename().", InfoCritical);
        return false;
    }
    // The old copy a Windows update leaves beside the program; usually there is none.
    std::remove((exePath + ".bak").c_str());

    addEventData("Проверка доступа в Интернет", 0, 10, InfoScaleType_secondsticker);
    const auto [remoteHashMD5, remoteCode] = getRemoteMD5ofInstaller(endpoint);
    if (remoteCode != 0) {
        finishEventData("ДОСТУП ОТСУТСТВУЕТ", InfoWaring);
        addInfoData("Интернет", "НЕТ", InfoWaring);
        isOfflineMode = true;
    } else {
        finishEventData("OK", InfoNormal);
        addInfoData("Интернет", "ДА", InfoNormal);
        isOfflineMode = false;
    }

    // It stays 0 when no question was asked, either because the hashes match or because the
    // program is offline.
    int idRet = 0;
    // Offline, the remote hash comes from a failed call, so the comparison is skipped and no
    // question is asked.
    if (localHashMD5 != remoteHashMD5 && !isOfflineMode) {
        idRet = ShowQuestionBanner("Обнаружена новая версия корректирующего скрипта. Скачать и обновить сейчас ?",
                                   "ДА", "Нет");
    }

    if (idRet == 1) {
        addEventData("Загрузка обновления корректирующего скрипта", 0, 10, InfoScaleType_secondsticker);
        // A failed update closes the event with a failure and shows the error banner; either way
        // false follows.
        if (SelfUpdater(remoteHashMD5, endpoint) != 0) {
            finishEventData("СБОЙ", InfoError);
            ShowInfoBanner("Фатальная ошиибка. Корректирующий скрипт не смог обновиться. Попробуйте еще раз.",
                           InfoError);
        }
        // After an update the program must be started again; nothing more runs now.
        return false;
    }

    // Offline is tested first: without a remote hash the version is unknown, and idRet is always 0
    // in that case.
    if (isOfflineMode) {
        addInfoData("Версия скрипта", "Не проверялась", InfoNeutralGray);
    } else if (idRet == 2) {
        addInfoData("Версия скрипта", "Устаревшая", InfoWaring);
    } else {
        addInfoData("Версия скрипта", "Актуальная", InfoNormal);
    }
    return true;
}

}  // namespace vlm
