// Process-wide state of the probe library and the request helper every API
// function goes through.
#pragma once

#include "Connection.h"
#include "JtagQueue.h"
#include "VentrixARM.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ventrix::client {

struct ProbeFacts {
    uint32_t serial = 0;
    int usbIndex = -1;
    std::string firmware, oem, features;
    uint32_t firmwareVersion = 0, hardwareVersion = 0;
};

struct CoreFacts {
    int family = -1;
    int scanLen = 0;
    bool bigEndian = false;
    int numRegs = 0;
};

struct Library {
    std::recursive_mutex mu;
    // Attachment selected for the next open.
    enum class Attach { UsbIndex, UsbSerial, Tcp } attach = Attach::UsbIndex;
    int usbIndex = 0;
    uint32_t usbSerial = 0;
    std::string host;
    int port = wire::kDefaultTcpPort;

    std::unique_ptr<Connection> conn;
    ProbeFacts probe;
    CoreFacts core;
    VENTRIXARM_LOG* logHandler = nullptr;
    VENTRIXARM_LOG* errorHandler = nullptr;
    VENTRIXARM_LOG* warnHandler = nullptr;
    VENTRIXARM_LOG* logCom = nullptr;
    FILE* logFile = nullptr;
    bool hasError = false;
    bool bigEndian = false;
    int resetType = 0;
    int resetDelay = 0;
    bool resetPullsReset = false;
    bool softBps = true;
    int irPre = 0, drPre = 0;
    std::vector<VENTRIXARM_JTAG_DEVICE_CONF> jtagDevices;
    JtagQueue jtag;
    std::string regName;
    std::string lastError;

    bool logging() const { return logFile || logHandler || logCom; }
    void log(const std::string& line);
    void error(const std::string& text);
    void warn(const std::string& text);
    // One request; reports a broken link as an error and closes the connection.
    bool call(wire::Op op, const std::vector<uint8_t>& payload, Reply& reply);
    // call() that requires an open probe; false (with an error) when not open.
    bool callOpen(wire::Op op, const std::vector<uint8_t>& payload, Reply& reply);
};

Library& lib();

}  // namespace ventrix::client
