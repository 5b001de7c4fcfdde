/*
 * Emulates a vectored interrupt controller with 32 input levels driven by devices plus
 * software-set bits. Active sources that are selected drive FIQ, and the rest drive IRQ. IRQ
 * priority is the first enabled vector-control slot naming the source, and sources without one
 * take kDefaultPriority. Reading VectAddr acknowledges the best pending IRQ and pushes its
 * priority onto served_, which masks that priority and all lower ones until a VectAddr write pops
 * it. update() recomputes both outputs after every change.
 */
#include "devices/Pl190Vic.h"

namespace ventrix::sim::devices {
namespace {

constexpr uint32_t kIrqStatus = 0x000, kFiqStatus = 0x004, kRawIntr = 0x008, kIntSelect = 0x00C, kIntEnable = 0x010,
                   kIntEnClear = 0x014, kSoftInt = 0x018, kSoftIntClear = 0x01C, kProtection = 0x020, kVectAddr = 0x030,
                   kDefVectAddr = 0x034, kVectAddr0 = 0x100, kVectCntl0 = 0x200, kPeriphId = 0xFE0;
constexpr uint8_t kIds[8] = {0x90, 0x11, 0x04, 0x00, 0x0D, 0xF0, 0x05, 0xB1};  // PeriphID0-3, PCellID0-3
// A control word holds the enable flag in bit 5 and the source number in its low five bits.
constexpr uint32_t kCntlEnable = 1u << 5, kCntlSource = 0x1F;

}  // namespace

std::unique_ptr<Pl190Vic> Pl190Vic::create(const nlohmann::json&, Endian endian, std::string&)
{
    return std::make_unique<Pl190Vic>(endian);
}

Pl190Vic::Pl190Vic(Endian endian) : WordRegisterDevice(endian)
{
    // Resetting in the constructor makes the registers and both output lines start consistent.
    reset();
}

// The inputs are levels the devices drive: a reset leaves them as they are.
void Pl190Vic::reset()
{
    soft_ = select_ = enable_ = protection_ = defVectAddr_ = 0;
    vectAddr_.fill(0);
    vectCntl_.fill(0);
    served_.clear();
    update();
}

bool Pl190Vic::connectProcessor(InterruptInputs& processor)
{
    // IRQ is processor input 0 and FIQ is processor input 1.
    irq_ = InterruptLine(&processor, 0);
    fiq_ = InterruptLine(&processor, 1);
    // Updating here lets the processor see the current levels as soon as it is connected.
    update();
    return true;
}

void Pl190Vic::setInterruptLine(unsigned line, bool asserted)
{
    // Line numbers of 32 and above are ignored.
    if (line >= 32)
        return;
    lines_ = asserted ? lines_ | (1u << line) : lines_ & ~(1u << line);
    update();
}

int Pl190Vic::priorityOf(unsigned source) const
{
    // The lowest slot number wins, so a source named in two enabled slots takes the earlier one.
    for (int slot = 0; slot < kSlots; ++slot)
        if ((vectCntl_[slot] & kCntlEnable) && (vectCntl_[slot] & kCntlSource) == source)
            return slot;
    return kDefaultPriority;
}

int Pl190Vic::nextIrq() const
{
    const uint32_t irqs = active() & ~select_;
    // Only priorities strictly below the ceiling qualify; with 3 on top of served_, only sources
    // in slots 0 to 2 can raise IRQ.
    const int ceiling = served_.empty() ? kNothingServed : served_.back();
    int best = -1, bestPriority = ceiling;
    for (unsigned source = 0; source < 32; ++source) {
        if (!(irqs & (1u << source)))
            continue;
        const int p = priorityOf(source);
        // Strict < means that among equal priorities, for example several default sources, the
        // lowest source number wins.
        if (p < bestPriority) {
            best = static_cast<int>(source);
            bestPriority = p;
        }
    }
    return best;
}

void Pl190Vic::update()
{
    irq_.set(nextIrq() >= 0);
    // FIQ ignores served priorities and vector slots.
    fiq_.set((active() & select_) != 0);
}

uint32_t Pl190Vic::readWord(uint32_t offset)
{
    if (offset >= kPeriphId)
        return kIds[(offset - kPeriphId) / 4];
    if (offset >= kVectAddr0 && offset < kVectAddr0 + 4 * kSlots)
        return vectAddr_[(offset - kVectAddr0) / 4];
    if (offset >= kVectCntl0 && offset < kVectCntl0 + 4 * kSlots)
        return vectCntl_[(offset - kVectCntl0) / 4];
    switch (offset) {
    case kIrqStatus: return active() & ~select_;
    case kFiqStatus: return active() & select_;
    case kRawIntr: return lines_ | soft_;
    case kIntSelect: return select_;
    case kIntEnable: return enable_;
    case kSoftInt: return soft_;
    case kProtection: return protection_;
    case kDefVectAddr: return defVectAddr_;
    // Reading this register changes state, so debugger or stray reads also acknowledge an
    // interrupt.
    case kVectAddr: {  // the acknowledge: the served priority masks itself and everything below
        const int source = nextIrq();
        // With nothing pending, nothing is pushed and the default vector is returned.
        if (source < 0)
            return defVectAddr_;
        const int p = priorityOf(static_cast<unsigned>(source));
        served_.push_back(p);
        update();
        // Sources without a slot share the default vector.
        return p == kDefaultPriority ? defVectAddr_ : vectAddr_[p];
    }
    default: return 0;
    }
}

void Pl190Vic::writeWord(uint32_t offset, uint32_t value)
{
    if (offset >= kVectAddr0 && offset < kVectAddr0 + 4 * kSlots)
        vectAddr_[(offset - kVectAddr0) / 4] = value;
    else if (offset >= kVectCntl0 && offset < kVectCntl0 + 4 * kSlots)
        vectCntl_[(offset - kVectCntl0) / 4] = value & (kCntlEnable | kCntlSource);
    else {
        switch (offset) {
        case kIntSelect: select_ = value; break;
        // IntEnable sets bits and IntEnClear clears them, so zero bits in either write leave the
        // mask unchanged.
        case kIntEnable: enable_ |= value; break;
        case kIntEnClear: enable_ &= ~value; break;
        case kSoftInt: soft_ |= value; break;
        case kSoftIntClear: soft_ &= ~value; break;
        // Only bit 0 is kept.
        case kProtection: protection_ = value & 1; break;
        case kDefVectAddr: defVectAddr_ = value; break;
        case kVectAddr:  // the end of the interrupt being served
            // The written value is ignored, and a pop with nothing served does nothing.
            if (!served_.empty())
                served_.pop_back();
            break;
        default: break;
        }
    }
    // Every write, including one to an unknown offset, recomputes both outputs.
    update();
}

}  // namespace ventrix::sim::devices
