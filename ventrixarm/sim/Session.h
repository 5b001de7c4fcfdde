// One client connection: decodes requests and runs them on its probe.
#pragma once

#include "Probe.h"

#include "ventrixarm/Wire.h"

#include <functional>
#include <vector>

namespace ventrix::sim {

class Session {
public:
    using ProbeLookup = std::function<Probe*(uint32_t kind, uint32_t value)>;
    Session(int fd, int id, ProbeLookup lookup);
    ~Session();
    void run();  // until the client disconnects or its probe disappears

private:
    int32_t handle(wire::Op op, wire::Reader& in, wire::Writer& out);
    int32_t hello(wire::Reader& in, wire::Writer& out);
    int32_t memoryOp(wire::Op op, wire::Reader& in, wire::Writer& out);
    int32_t coreOp(wire::Op op, wire::Reader& in, wire::Writer& out);
    bool coreReachable() const;

    int fd_;
    int id_;
    ProbeLookup lookup_;
    Probe* probe_ = nullptr;
    bool coreSelected_ = true;  // the JTAG configuration addresses the core
};

}  // namespace ventrix::sim
