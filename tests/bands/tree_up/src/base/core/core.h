#pragma once
#include "window/window.h"
