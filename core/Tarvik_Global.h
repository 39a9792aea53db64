#pragma once
// The unit that owns the shared state of the game link: every other unit
// includes this header. Its parts are kept in one file pair each.
#include "core/Tarvik_Global_Classes.h"   // classes, levels and spells
#include "core/Tarvik_Global_DebugDump.h" // the debug dump
#include "core/Tarvik_Global_Explored.h"  // map notes and explored maps
#include "core/Tarvik_Global_Folders.h"   // the session's folders
#include "core/Tarvik_Global_Font.h"      // game font replacement
#include "core/Tarvik_Global_GameData.h"  // game definition and field model
#include "core/Tarvik_Global_Icons.h"     // character icons and pictures
#include "core/Tarvik_Global_Party.h"     // party records and refresh
#include "core/Tarvik_Global_Readers.h"   // position, effect, item, combat readers
#include "core/Tarvik_Global_SaveGames.h" // save games and module names
#include "core/Tarvik_Global_Settings.h"  // settings, log, shared-state lifecycle
#include "core/Tarvik_Global_Text.h"      // text, file and shell utilities
#include "core/Tarvik_Global_Window.h"    // emulator window: measure and activate
#include "core/Tarvik_Memory.h"           // emulator link and process memory
#include "core/Tarvik_Stats.h"            // field names
#include "core/Tarvik_XPTable.h"          // built-in experience table
