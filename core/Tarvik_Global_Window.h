#pragma once
#include "core/Tarvik_Types.h"
