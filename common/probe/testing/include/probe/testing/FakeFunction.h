// The script of one function of a FakeProbe. Unless scripted, a function does
// what the fake does on its own (see FakeProbe.h); a test can have it return a
// given value, fail as the library fails, or run a behaviour of the test's —
// for every call or for one call:
//
//     probe.script.ReadMem.failsOnCall(3, -1, "Failed to read memory @ address 0x20000000");
//     probe.script.MeasureCPUSpeed.returns(48000000);
//     probe.script.StepComposite.does([&] { probe.regs[VENTRIXARM_ARM_REG_PC] = 0x8; return 0; });
//     probe.script.WriteMem.does([&](uint32_t address, uint32_t count, const void* data) {
//         return address == 0x1000 ? -1 : probe.script.WriteMem.own(address, count, data);
//     });
//
// Script a function before the code under test calls it, or while that code
// is not calling the fake.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

class FakeProbe;

template <typename Signature>
class FakeFunction;

template <typename R, typename... A>
class FakeFunction<R(A...)> {
    static constexpr bool returnsNothing = std::is_void_v<R>;
    static constexpr bool returnsText = std::is_same_v<R, const char*>;

public:
    // What a scripted call returns; texts are kept in the script and returned
    // as pointers into it.
    using Value = std::conditional_t<returnsNothing, std::monostate, std::conditional_t<returnsText, std::string, R>>;

    // Every later call returns value instead of doing anything.
    void returns(Value value) requires(!returnsNothing) { always_ = Outcome{std::move(value), {}}; }
    // The nth call from now (1: the next one) returns value.
    void returnsOnCall(unsigned nth, Value value) requires(!returnsNothing)
    {
        byCall_[calls_ + nth] = Outcome{std::move(value), {}};
    }
    // Every later call fails as the library's functions fail: errorText goes
    // to the error handler, the error flag (HasError) is set and value is
    // returned.
    void fails(Value value, std::string errorText) requires(!returnsNothing)
    {
        always_ = Outcome{std::move(value), std::move(errorText)};
    }
    void failsOnCall(unsigned nth, Value value, std::string errorText) requires(!returnsNothing)
    {
        byCall_[calls_ + nth] = Outcome{std::move(value), std::move(errorText)};
    }
    void fails(std::string errorText) requires returnsNothing { always_ = Outcome{{}, std::move(errorText)}; }
    void failsOnCall(unsigned nth, std::string errorText) requires returnsNothing
    {
        byCall_[calls_ + nth] = Outcome{{}, std::move(errorText)};
    }

    // Every later call that is not scripted otherwise runs behaviour instead
    // of what the fake does.
    void does(std::function<R(A...)> behaviour) { replacement_ = std::move(behaviour); }

    // Back to what the fake does on its own.
    void reset()
    {
        always_.reset();
        byCall_.clear();
        replacement_ = nullptr;
    }

    // How often the function was called.
    unsigned calls() const { return calls_; }

    // What the fake does on its own, for a behaviour that adds to it.
    R own(A... args) const
    {
        if (standard_)
            return standard_(args...);
        if constexpr (returnsText)
            return "";
        else if constexpr (!returnsNothing)
            return R{};
    }

private:
    friend class FakeProbe;

    struct Outcome {
        Value value;
        std::string errorText;  // empty: the call returns the value without failing
    };

    // Counts a call and returns what was scripted for it, if anything.
    const Outcome* nextOutcome()
    {
        const unsigned call = ++calls_;
        if (const auto found = byCall_.find(call); found != byCall_.end())
            return &found->second;
        return always_ ? &*always_ : nullptr;
    }

    static R result(const Outcome& outcome)
    {
        if constexpr (returnsText)
            return outcome.value.c_str();
        else if constexpr (!returnsNothing)
            return outcome.value;
    }

    R behave(A... args) const { return replacement_ ? replacement_(args...) : own(args...); }

    std::function<void(A...)> prelude_;   // what the fake does first on every call, scripted or not
    std::function<R(A...)> standard_;     // the fake's own behaviour; none: returns 0 or ""
    std::function<R(A...)> replacement_;  // the test's
    std::optional<Outcome> always_;
    std::map<unsigned, Outcome> byCall_;
    std::atomic<unsigned> calls_ = 0;
};
