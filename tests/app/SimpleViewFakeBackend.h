#pragma once

#include "app/SimpleView.h"

namespace testing_support
{
    /** The processor and chain as the simple view sees them, recording what
        the view sets. */
    struct FakeViewBackend : SimpleView::Backend
    {
        float blend = 1.0f;
        bool enabled = true;
        bool chainBypassed = false;
        int saves = 0;
        SimpleView::Levels levels;

        float getBlend() const override { return blend; }
        void setBlend (float b) override
        {
            blend = b;
            ++saves;
        }
        void setProcessorEnabled (bool e) override { enabled = e; }
        void setChainBypassed (bool b) override { chainBypassed = b; }
        SimpleView::Levels getLevels() const override { return levels; }
    };
} // namespace testing_support
