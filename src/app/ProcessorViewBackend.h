#pragma once

#include "app/SimpleView.h"

class MasteringDSP;

/** Binds the simple view to the mastering processor and to whatever bypasses
    the hosted plug-in chain (the audio engine's chain bypass). Message thread
    only, apart from the levels. */
class ProcessorViewBackend : public SimpleView::Backend
{
public:
    using ChainBypassSetter = std::function<void (bool)>;

    ProcessorViewBackend (MasteringDSP&, ChainBypassSetter setChainBypassed);

    float getBlend() const override;
    void setBlend (float) override;
    void setProcessorEnabled (bool) override;
    void setChainBypassed (bool) override;
    SimpleView::Levels getLevels() const override;

private:
    MasteringDSP& processor;
    ChainBypassSetter chainBypassSetter;
};
