#pragma once

#include "platform/sim/SimulatedMachine.h"

namespace platform::sim
{
    /** Test seam: installs a fresh simulated machine (manual clock by default) for
        its lifetime and puts the previous one back afterwards.

            ScopedSimulatedMachine machine;
            machine->addEndpoint ("Headphones (USB Audio)");
            machine->pumpBlocks (10);
    */
    class ScopedSimulatedMachine
    {
    public:
        explicit ScopedSimulatedMachine (const MachineDescription& description = MachineDescription::defaultMachine(),
                                         ClockMode mode = ClockMode::manual)
            : machine (SimulatedMachine::create (description, mode))
        {
            previous = installMachine (machine);
        }

        ~ScopedSimulatedMachine() { installMachine (previous); }

        SimulatedMachine* operator->() const noexcept { return machine.get(); }
        SimulatedMachine& operator*() const noexcept { return *machine; }

    private:
        std::shared_ptr<SimulatedMachine> machine, previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedSimulatedMachine)
    };
} // namespace platform::sim
