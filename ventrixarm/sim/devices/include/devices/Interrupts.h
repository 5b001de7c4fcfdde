// Interrupt requests between the devices of a board and its core. A device
// drives each of its request outputs through an InterruptLine the board
// wires to the inputs of an interrupt controller or of the core.
#pragma once

namespace ventrix::sim::devices {

// The request inputs of an interrupt controller or of a core.
class InterruptInputs {
public:
    virtual ~InterruptInputs() = default;
    virtual unsigned interruptLines() const = 0;
    virtual void setInterruptLine(unsigned line, bool asserted) = 0;
};

// One request output of a device; unconnected until the board wires it.
class InterruptLine {
public:
    InterruptLine() = default;
    InterruptLine(InterruptInputs* inputs, unsigned line) : inputs_(inputs), line_(line) {}

    // The inputs hear of changes only.
    void set(bool asserted)
    {
        if (asserted == asserted_)
            return;
        asserted_ = asserted;
        if (inputs_)
            inputs_->setInterruptLine(line_, asserted);
    }
    bool asserted() const { return asserted_; }

private:
    InterruptInputs* inputs_ = nullptr;
    unsigned line_ = 0;
    bool asserted_ = false;
};

}  // namespace ventrix::sim::devices
