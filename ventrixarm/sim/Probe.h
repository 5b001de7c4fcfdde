// One simulated probe: its facts and settings, its file store, its debug
// resources and the target behind it.
#pragma once

#include "Target.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ventrix::sim {

struct ProbeConfig {
    int usbIndex = 0;
    uint32_t serial = 0;
    std::filesystem::path boardFile;
    std::string firmware = "Ventrix ARM V8 compiled Dec 1 2026 10:00:00";
    uint32_t firmwareVersion = 80100;  // major * 10000 + minor * 100 + revision
    uint32_t hardwareVersion = 80000;
    std::string oem;
    std::string features = "RDI, FlashBP, FlashDL, SolvaneARM, GDB";
};

class Probe {
public:
    static std::unique_ptr<Probe> create(const ProbeConfig& config, const std::filesystem::path& stateRoot,
                                         std::string& error);

    const ProbeConfig& config() const { return config_; }
    Target& target() { return *target_; }
    std::recursive_mutex& mutex() { return mu_; }  // serialises multi-step operations of sessions

    // Presence and supply.
    bool present();  // false while the probe is "unplugged"
    uint32_t voltageMv() const { return voltageMv_; }
    bool targetPowered() const { return voltageMv_ >= kMinVoltageMv; }
    static constexpr uint32_t kMinVoltageMv = 1200;

    // Interface and speed.
    bool selectInterface(int tif);
    int interface() const { return tif_; }
    void setSpeed(uint32_t khz);
    uint16_t speed() const { return speedKHz_; }
    bool supportsAdaptive() const;
    static constexpr uint32_t kMaxSpeedKHz = 12000;

    // Run control helpers.
    bool reset(int type, int delayMs, bool pullsReset, bool haltAfter);
    void setResetLine(bool asserted);
    bool resetLineAsserted() const { return resetAsserted_; }
    int measureCpuSpeed(uint32_t ramAddr);

    // Breakpoints and watchpoints; owner = the session that set them. SetBP
    // programs hardware unit `index` itself; SetBPEx takes a free one.
    int setBp(unsigned index, uint32_t addr, int owner);
    int setBpEx(uint32_t addr, uint32_t mode, bool softAllowed, int owner);
    int clrBpEx(int handle, int owner);
    int findBp(uint32_t addr);
    int setWp(uint32_t addr, uint32_t addrMask, uint32_t data, uint32_t dataMask, uint8_t acc, uint8_t accMask,
              int owner);
    int clrWp(int handle, int owner);
    int numWps(int owner);
    void releaseOwner(int owner);
    // EmbeddedICE register write of a client: a unit it programs is no longer
    // a breakpoint of the probe's.
    bool writeIce(int index, uint32_t value);

    // Probe file store.
    int fileWrite(const std::string& name, uint32_t offset, const uint8_t* data, uint32_t n);
    int fileRead(const std::string& name, uint32_t offset, uint8_t* data, uint32_t n);
    int fileDelete(const std::string& name);
    int fileSize(const std::string& name);

    // Indicators (LEDs): index -> "on/off/blink on off".
    void setIndicator(uint16_t index, uint16_t override_, uint16_t state, uint16_t on, uint16_t off);

    // Text commands. Returns 0 and a reply, or -1 and an error text.
    int execCommand(const std::string& command, std::string& reply);

private:
    Probe() = default;
    bool validFileName(const std::string& name) const;
    void applyBreakpoints();
    // Removes the breakpoints `which` selects; an EmbeddedICE unit SetBP
    // programmed is switched off.
    template <class Pred>
    void removeBreakpoints(Pred which);
    int hwBreakpointLimit() const;
    int freeBreakpointUnit() const;  // -1 when every unit is in use
    bool hwBreakpointReaches(uint32_t addr) const;
    int watchpointLimit() const;
    bool softBreakpointPossible(uint32_t addr);

    // handle 0: set with SetBP; unit -1: a software breakpoint.
    struct Bp {
        int handle;
        uint32_t addr;
        uint32_t mode;
        int unit;
        int owner;
    };
    struct Wp {
        int handle;
        uint32_t addr, addrMask, data, dataMask;
        uint8_t acc, accMask;
        int owner;
    };

    ProbeConfig config_;
    std::filesystem::path stateDir_;
    std::unique_ptr<Target> target_;
    std::recursive_mutex mu_;
    std::atomic<uint32_t> voltageMv_{3300};
    int tif_ = 0;
    uint16_t speedKHz_ = 4000;
    bool resetAsserted_ = false;
    double timeScale_ = 1.0;
    std::chrono::steady_clock::time_point goneUntil_{};
    std::vector<Bp> bps_;
    std::vector<Wp> wps_;
    int nextHandle_ = 1;
    std::map<std::string, std::string> settings_;
    std::map<uint16_t, std::string> indicators_;
};

}  // namespace ventrix::sim
