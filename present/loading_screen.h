// The loading screen. Loads report to it through core/loading_messages.h.
#pragma once

#include "core/loading_messages.h"
