#pragma once
// The music player of the full build: background music chosen by the game
// situation (world map, an area, combat, the victory after a combat), one
// folder of music files per situation as the game's or module's music
// configuration file in "Music/" assigns them. Within a folder the tracks are
// chosen at random, never the same track twice in a row when the folder
// holds more than one. The main loop drives it every tick and passes on the
// HUD's volume and pause keys.
#include "core/Tarvik_Types.h"
#include "music/Tarvik_MusicAudio.h"

#include <cstdint>
#include <string>

namespace tarvik {

// ---- State ------------------------------------------------------------------
// Audio started and the lists exist; every operation but InitMusic does
// nothing while it is false.
extern bool MusicReady;
// Toggled by the main loop (Esc on the HUD); not saved.
extern bool MusicPaused;
// The lines of the loaded music configuration; empty = no music this session.
extern StringList MusicConfigLines;
// Values of the tags "subfolder", "world_folder", "combat_folder" and
// "victory_folder": trimmed, "\" turned into "/", a trailing "/" when not
// empty.
extern std::string MusicSubfolder;
extern std::string WorldMusicFolder;
extern std::string CombatMusicFolder;
extern std::string VictoryMusicFolder;
// The folder value (as configured) of the situation whose tracks play.
extern std::string CurrentMusicFolder;
// 0 none, 1 world map, 2 area, 3 combat, 4 victory.
extern std::int32_t MusicState;
// The Geo2 value the area folder was chosen for; 0 unless MusicState is 2.
extern std::int32_t MusicArea;
// The stream being played; 0 = none.
extern audio::AudioStream MusicStream;
// The entry names of the folder a track was last chosen from.
extern StringList MusicTracks;
// The last track started per folder, as pairs of lines: "#" and the folder's
// full path, then the track's name. Kept for the whole session.
extern StringList LastTracks;

constexpr std::int32_t MusicNone = 0;
constexpr std::int32_t MusicWorld = 1;
constexpr std::int32_t MusicAreaState = 2;
constexpr std::int32_t MusicCombat = 3;
constexpr std::int32_t MusicVictory = 4;

// The HUD keys the main loop passes on (PendingHUDKey): Esc pauses or
// resumes, Down and F1 lower the volume by 1, Up and F2 raise it by 1.
constexpr std::int32_t MusicKeyEscape = 0x1B;
constexpr std::int32_t MusicKeyUp = 0x26;
constexpr std::int32_t MusicKeyDown = 0x28;
constexpr std::int32_t MusicKeyF1 = 0x70;
constexpr std::int32_t MusicKeyF2 = 0x71;

// ---- Operations ---------------------------------------------------------------
// Starts audio (default output, 44100 Hz) and the lists; MusicReady on success.
void InitMusic();
// Stops and frees the stream, frees the lists, shuts audio down; the player
// is not ready afterwards.
void DoneMusic();
// For the construction kit: writes the default configuration file of the
// current module (Settings.names[0]) when it has none.
void WriteModuleMusicConfig();
// Resets the player and reads the configuration file of the game or module
// (at most OutsideTextLimit bytes); its tags are taken here, once.
void LoadMusicConfig();
// The folder value of area Geo2 as the loaded configuration names it: its
// tag's value ("\" made "/", a trailing "/"), "Town/" without a tag, empty
// for an empty value or one that leads outside the music folder.
std::string AreaMusicFolder(std::int32_t geo2);
// One main-loop tick: chooses, starts and continues the situation's music;
// while paused only stops a stream that plays. Lets the output device go
// when no stream holds it.
void UpdateMusic();
// Stops the music and forgets the situation (the tracks played are kept).
void StopMusic();
// Sets the playing stream's volume from Settings.music_volume.
void ApplyMusicVolume();
// Chooses and starts a track of Folder (full path ending in "/"). The
// folder's entries are opened away from the tick, one after another until
// one plays, and the ticks that follow take it (UpdateMusic); the music of
// before plays on meanwhile, and stops when nothing of the folder plays.
// While the output device the last stream let go is still closing, the
// start waits for a later tick, so no tick waits for the close.
void PlayNextTrack(const std::string& folder);
// Begins to play Folder + FileName as a new stream, for PlayNextTrack's
// start: its file is opened away from the tick, and a later tick plays it in
// place of the music of before. False when the file does not exist or its
// opening cannot begin (no output device, another opening under way).
bool PlayMusicFile(const std::string& folder, const std::string& fileName);
// True while a track is being started: an entry is being opened away from
// the tick, or one whose start was given up has not been freed yet.
bool MusicTrackStarting();
// Stops and frees the stream, if any.
void StopMusicStream();
// A key the HUD left for the main loop: the pause and volume keys.
void TakeMusicKey(std::int32_t key);

// The music folder: ExeFolder + "Music/".
std::string MusicFolder();
// The configuration file of the game or module (full path); empty when its
// name would not be one plain file name.
std::string MusicConfigPath();

} // namespace tarvik
