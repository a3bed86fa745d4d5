#include "sequence/vehicle_connection.h"

#include <string>

#include "hosttools/bundle.h"
#include "link/auth_wait.h"
#include "link/discovery.h"
#include "link/server_start.h"
#include "link/vehicle_identity.h"
#include "ui/banners.h"
#include "ui/status.h"

namespace vlm {

namespace {

// Every event of this stretch counts the seconds its stage takes.
void startEvent(const std::string& name) {
    addEventData(name, 0, 100, InfoScaleType_secondsticker);
}

bool failWith(const std::string& text) {
    finishEventData("СБОЙ", InfoError);
    ShowInfoBanner(text, InfoError);
    return false;
}

}  // namespace

bool RunVehicleConnection(int port, int defaultPort) {
    startEvent("Развертывание всмомогательных утилит");
    if (unzipBundle() != 0) {
        return failWith("Фатальная ошиибка. Корректирующий скрипт не смог развернуть утилиты. Попробуйте еще раз.");
    }
    finishEventData("OK", InfoNormal);

    startEvent("Запуск сервера");
    const auto [svid, serverFailed] = ADBStart(port, defaultPort);
    if (serverFailed != 0) {
        return failWith("Фатальная ошиибка. Корректирующий скрип не смог запустить сервер. Попробуйте еще раз.");
    }
    finishEventData("OK", InfoNormal);
    addInfoData("Версия ADB", std::to_string(svid), InfoNormal);

    // Returns only once a unit has been found, and closes its event itself.
    startEvent("Ожидание подключение к авто по USB");
    WaitForTelematics();

    startEvent("Ожидание авторизации соединений на авто");
    if (WaitForAuth() != 0) {
        return failWith("Фатальная ошиибка. Не удается подключиться к блоку. Попробуйте еще раз.");
    }
    finishEventData("OK", InfoNormal);

    // The front unit is asked when there is one, else the rear unit.
    const std::string ask_sid = !f_sid.empty() ? f_sid : r_sid;

    // A failure here closes the event that the identity stage opened.
    switch (GetCarVINNumer(ask_sid)) {
        case 0: break;
        case 4: return failWith("Фатальная ошиибка. Получен некорректный VIN-номер. Попробуйте еще раз.");
        default: return failWith("Фатальная ошиибка. Не удается получить VIN-номер. Попробуйте еще раз.");
    }
    switch (GetCarECUType(ask_sid)) {
        case 0: break;
        case 4: return failWith("Фатальная ошиибка. Неизвестный тип блока телематики. Попробуйте еще раз.");
        default: return failWith("Фатальная ошиибка. Не удается получить тип блока телематики. Попробуйте еще раз.");
    }
    return true;
}

}  // namespace vlm
