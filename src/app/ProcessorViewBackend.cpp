/*
 * Adapts SimpleView's backend calls to the MasteringDSP fields it drives, plus an injected
 * callback for the chain bypass.
 */
#include "app/ProcessorViewBackend.h"

#include "dsp/MasteringDSP.h"

ProcessorViewBackend::ProcessorViewBackend (MasteringDSP& p, ChainBypassSetter setter)
    : processor (p)
    , chainBypassSetter (std::move (setter))
{
}

float ProcessorViewBackend::getBlend() const
{
    return processor.blend;
}

void ProcessorViewBackend::setBlend (float b)
{
    processor.blend = b;
    // Each call writes the settings file, so every slider step causes a write.
    processor.saveSettings();
}

void ProcessorViewBackend::setProcessorEnabled (bool shouldBeEnabled)
{
    // The on flag is not part of the settings file: hand it over unsaved.
    processor.enabled = shouldBeEnabled;
    processor.publishParameters();
}

void ProcessorViewBackend::setChainBypassed (bool shouldBeBypassed)
{
    // An empty setter makes chain bypass a no-op.
    if (chainBypassSetter)
        chainBypassSetter (shouldBeBypassed);
}

SimpleView::Levels ProcessorViewBackend::getLevels() const
{
    // Each level is loaded on its own, so the three may come from different audio blocks.
    return { processor.inLowLevel.load (std::memory_order_relaxed),
             processor.inSubLevel.load (std::memory_order_relaxed),
             processor.outTransientLevel.load (std::memory_order_relaxed) };
}
