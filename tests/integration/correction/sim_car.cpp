/*
 * Builds scenario JSON for a simulated car and wraps a sim::Simulator for the correction tests.
 * The SimCar constructor resets the vlm globals and status, starts the simulator, binds
 * vlm::adbClient to it, and installs a sleep hook and a redraw hook that share one mutex-guarded
 * Recorder. The destructor clears both hooks before stopping the simulator. commands() reads the
 * simulator's records, waits() and frames() copy what the hooks stored, and events() and rows()
 * read the status records under the status mutex.
 */
#include "sim_car.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#include "sequence/clock.h"
#include "sequence/globals.h"

namespace corrtest {

// The package data is parsed fresh on each call, so callers can edit the returned object freely;
// the given units are moved into it.
nlohmann::json scenario(nlohmann::json units) {
    auto s = nlohmann::json::parse(R"({
      "default_package": {"signature": "8ac1b0c2", "permissions": ["android.permission.INTERNET"]},
      "package_info": {
        "com.velmora.bazaro": {"signature": "3f8bc21a", "permissions":
          ["android.permission.CAMERA", {"name": "android.permission.READ_SMS", "restricted": true}]},
        "com.velmora.liauto.drivenix": {"signature": "3f8bc21a", "permissions": ["android.permission.ACCESS_FINE_LOCATION"]},
        "com.velmora.vlmlauncher": {"signature": "3f8bc21a", "permissions": []},
        "com.velmora.ligauge": {"signature": "3f8bc21a", "permissions": ["android.permission.RECORD_AUDIO"]},
        "com.velmora.weather": {"signature": "3f8bc21a", "permissions": ["android.permission.ACCESS_COARSE_LOCATION"]},
        "com.velmora.liauto.backbutton": {"signature": "3f8bc21a", "permissions": ["android.permission.SYSTEM_ALERT_WINDOW"]}
      }
    })");
    s["expected_apk"] = VLM_SUPPORT_APK_PLAIN;
    s["units"] = std::move(units);
    return s;
}

nlohmann::json unit(const std::string& serial, const std::vector<std::pair<int, std::vector<std::string>>>& users) {
    // The USB path follows the serial's last character: kFront ends in 'f' and gets "1-1", while
    // kRear (ending in 'r') or any other serial gets "1-2".
    nlohmann::json u = {{"serial", serial}, {"usb", serial.back() == 'f' ? "1-1" : "1-2"}, {"users", nlohmann::json::array()}};
    for (const auto& [id, packages] : users) u["users"].push_back({{"id", id}, {"packages", packages}});
    return u;
}

// Held through a shared_ptr that each hook captures by copy, so the recorder stays alive for as
// long as any installed hook exists.
struct SimCar::Recorder {
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<Frame> frames;
};

SimCar::SimCar(const nlohmann::json& scenario) : recorder_(std::make_shared<Recorder>()) {
    // Reset before the simulator starts, so state left by an earlier SimCar cannot reach this
    // pass.
    vlm::resetGlobalsForTest();
    vlm::resetStatusForTest();
    sim_ = std::make_unique<sim::Simulator>(scenario);
    const int port = sim_->start(0);
    auto client = adb::Client::create("/bin/false", port);
    // On failure the client's error text is carried into the exception.
    if (!client) throw std::runtime_error("client: " + client.error());
    vlm::adbClient = std::move(client).value();

    // The writer does not wait for the unit's verdict on a push, so a wait is also the time
    // in which the unit stores what it was sent: let the simulator finish every transfer.
    vlm::setSleepFunction([r = recorder_, s = sim_.get()](std::chrono::milliseconds d) {
        {
            std::lock_guard lock(r->mutex);
            r->waits.push_back(d);
        }
        // The loop waits at most ten seconds. It counts opened "sync" sessions against finished
        // "sync:SEND" records and polls every 2 ms; with 2 opened and 1 finished it keeps polling.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int opened = 0, finished = 0;
            for (const auto& rec : s->records()) {
                const std::string service = rec.value("service", "");
                opened += service == "sync";
                finished += service == "sync:SEND";
            }
            if (finished >= opened) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The status mutex is released before the recorder mutex is taken, so the two locks are never
    // held together. If several rows share the name, the last match wins.
    vlm::setRedrawRequester([r = recorder_] {
        Frame frame;
        {
            std::lock_guard lock(vlm::statusMutex());
            frame.event = vlm::OngoingEvent.infoName;
            frame.progress = vlm::OngoingEvent.infoProgress;
            for (const auto& row : vlm::InfoData)
                if (row.infoName == "Обработано") frame.processed = row.infoResult;
        }
        std::lock_guard lock(r->mutex);
        r->frames.push_back(std::move(frame));
    });
}

SimCar::~SimCar() {
    // The sleep hook holds a raw pointer to the simulator, so both hooks are cleared before the
    // simulator is stopped and destroyed.
    vlm::setRedrawRequester({});
    vlm::setSleepFunction({});
    vlm::resetGlobalsForTest();
    sim_->stop();
}

std::vector<std::string> SimCar::commands() const {
    std::vector<std::string> out;
    for (const auto& r : sim_->records()) {
        const std::string serial = r.value("serial", "");
        // The unit letter is the serial's last character, or "?" for records without a serial.
        const std::string who = serial.empty() ? "?" : std::string(1, serial.back());
        const std::string service = r.value("service", "");
        if (service == "shell") {
            std::string line = who + ":";
            for (const auto& word : r["argv"]) line += " " + word.get<std::string>();
            out.push_back(line);
        } else if (service == "sync:SEND") {
            // The mode is printed in decimal, for example 384.
            out.push_back(who + ": push " + r["push"]["path"].get<std::string>() + " " +
                          std::to_string(r["push"]["mode"].get<std::uint32_t>()));
        }
    }
    return out;
}

std::vector<std::chrono::milliseconds> SimCar::waits() const {
    // Returns a copy, so callers can inspect it while the hooks keep appending.
    std::lock_guard lock(recorder_->mutex);
    return recorder_->waits;
}

std::vector<Frame> SimCar::frames() const {
    std::lock_guard lock(recorder_->mutex);
    return recorder_->frames;
}

std::vector<std::string> events() {
    std::lock_guard lock(vlm::statusMutex());
    std::vector<std::string> out;
    for (const auto& e : vlm::InfoEvents) out.push_back(e.infoName + " = " + e.infoResult);
    return out;
}

std::vector<std::string> rows() {
    std::lock_guard lock(vlm::statusMutex());
    std::vector<std::string> out;
    for (const auto& e : vlm::InfoData) out.push_back(e.infoName + " = " + e.infoResult);
    return out;
}

}  // namespace corrtest
