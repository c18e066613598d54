#pragma once

// The core's precompiled headers and the test framework, parsed once per build.
#include "Precompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
