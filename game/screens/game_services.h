// GameServices: what screens, dialogs and levels use of the game, handed to each of them
// at construction. The game application implements it and outlives every screen it
// creates; screens keep a reference and never reach the application any other way.
//
// Also the names shared by the screens and the application: the screen slots, the loading
// state and the number of card images.
//
// Main thread only, except the loading value and state (atomic, also written by the
// loading thread). Nothing here throws; lookups return null (or -1) for what is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {
class DDImage;
class Font;
class GameSaves;
class KivoAppBase;
struct Matrix4;
}  // namespace Kivo
class CBaseMenu;
class CFade;
struct EffectTemplate;

// Screen slots; a transition names the slot to show and the slot to close.
enum ScreenSlot : int {
  SCREEN_LOADING = 1,
  SCREEN_MAIN_MENU = 2,
  SCREEN_MAP = 4,
  SCREEN_WIN = 5,
  SCREEN_LEVEL = 6,
  SCREEN_QUIT = 11,  // never filled: a request for it ends the application
};
inline constexpr int kScreenSlotCount = 14;
inline constexpr int kCardImageCount = 8;

// Loading state shared by the application and the loading screen: 0 while loading, 1 once
// the application saw the loading thread finish, 2 once the loading screen reacted.
enum LoadingState : int { LOADING_RUNNING = 0, LOADING_FINISHED = 1, LOADING_SHOWN = 2 };

class GameServices {
 public:
  virtual ~GameServices() = default;

  // [SECTION] Engine
  // The engine application: window size, display, widget manager, dialog table, screen
  // mode, cursors and volumes.
  virtual Kivo::KivoAppBase& Engine() = 0;

  // [SECTION] Screens and music
  // Starts a fade: covers the window, then SwitchScreen(newSlot, closeSlot, param) at the
  // dark point, then reveals. closeSlot -1: close nothing.
  virtual void RequestTransition(int newSlot, int closeSlot, int param) = 0;
  // Closes closeSlot (if filled: its OnLeaveSlot runs before the next screen is built,
  // its deletion follows after the update) and creates the screen of newSlot (the fade
  // calls this).
  virtual void SwitchScreen(int newSlot, int closeSlot, int param) = 0;
  // The screen in a slot, or null (also for slots out of range). Not owned.
  virtual CBaseMenu* GetScreen(int slot) const = 0;
  // The fade every screen change passes through; null only before start-up. Not owned.
  virtual CFade* GetFade() const = 0;
  virtual void PlayLevelMusic() = 0;
  virtual void PlayMenuMusic() = 0;

  // [SECTION] Resources
  // The font of a font key id 0..4 (game_resource_keys.h), null when not loaded. Not owned.
  virtual Kivo::Font* GetGameFont(int id) = 0;
  // Plays a sound key id 5..13 (nothing when it is not loaded).
  virtual void PlayGameSound(int id) = 0;
  // Image of "card%d" (index 0..kCardImageCount-1), borrowed from the image table; null
  // when missing.
  virtual Kivo::DDImage* GetCardImage(int index) const = 0;
  // The effect "data\\effect\\<name>.eff"; null for an unknown name. Lives for the run.
  virtual EffectTemplate* GetEffect(const std::string& name) = 0;

  // [SECTION] Game state
  virtual Kivo::GameSaves& Saves() = 0;
  // The game's random generator: 0 .. n-1 (0 for n 0), and lo .. hi.
  virtual uint32_t RandomBelow(uint32_t n) = 0;
  virtual float RandomRange(float lo, float hi) = 0;
  // One level count per location (filled by the loading thread).
  virtual const std::vector<int>& GetLevelsPerLocation() const = 0;
  virtual int GetLoadingState() const = 0;
  virtual void SetLoadingState(int state) = 0;
  // Loading progress 0..1.
  virtual float GetLoadingValue() const = 0;
  virtual void SetLoadingValue(float value) = 0;
  // ms of play in the current level: the level resets and advances it, the map reads it.
  virtual int GetPlayTimeMs() const = 0;
  virtual void SetPlayTimeMs(int ms) = 0;
  // True the first time in this run that the tutorial page `page` is offered to the
  // current player, false afterwards: a page explains its level once, not on every retry.
  virtual bool FirstTutorialOffer(const std::string& page) = 0;
  // The player's display settings; the caller switches the engine's mode and cursors.
  virtual bool IsFullScreenSetting() const = 0;
  virtual bool IsCustomCursorSetting() const = 0;
  virtual void SetFullScreenSetting(bool on) = 0;
  virtual void SetCustomCursorSetting(bool on) = 0;

  // [SECTION] Transforms for Graphics::SetPerspective (world, projection, view)
  // Window px one to one: menus, dialogs and level pictures.
  virtual const Kivo::Matrix4& GetWorld() const = 0;
  virtual const Kivo::Matrix4& GetProjection() const = 0;
  virtual const Kivo::Matrix4& GetView() const = 0;
  // The perspective of the level banners and the map.
  virtual const Kivo::Matrix4& GetSceneWorld() const = 0;
  virtual const Kivo::Matrix4& GetSceneProjection() const = 0;
  virtual const Kivo::Matrix4& GetSceneView() const = 0;
};
