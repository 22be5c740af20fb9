/*
 * Defines each machine's states as a scoped enum, paired with a table of their names and a
 * ToString that tolerates bad values. The table is what lets an enum serve as the state type of
 * StateMachine and FSM, which accept only named enums. FSM also sends these names to analytics as
 * "from" and "to" when a machine reports its changes, so editing a string changes the reported
 * data. A new state needs its enumerator and its string added at the same position.
 */
#pragma once
// The states of the game's eight state machines. Each machine takes its enum as `using State = ...;`.
// Values run from 0 without gaps; the order is also the order of FSM<T>::ChangeState(int).
#include <array>

#include "engine/enum_names.h"

// BodyPullUI
enum class BodyPullState : int { Start = 0, Dormant = 1, Active = 2, Finishing = 3 };
template <>
struct EnumNames<BodyPullState> {
  // The strings stand in the order of the values, so "Finishing" is at index 3. The size is
  // written out: one string too many does not compile, but one too few leaves a null pointer at
  // the end.
  static constexpr std::array<const char*, 4> names{
      "Start", "Dormant", "Active", "Finishing"};
};
// The range check comes first because a number cast to the enum may lie outside the table;
// BodyPullState(4) gives "Unknown".
inline const char* ToString(BodyPullState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// BodyUIFSM
enum class BodyUIState : int { Null = 0, Create = 1, EditSelecting = 2, EditSelected = 3 };
template <>
struct EnumNames<BodyUIState> {
  // FSM value-initialises its state, so a new machine reads as the enumerator with value 0, here
  // Null, before any change has been requested.
  static constexpr std::array<const char*, 4> names{
      "Null", "Create", "EditSelecting", "EditSelected"};
};
inline const char* ToString(BodyUIState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// FirstLevelTutorialFSM
enum class FirstLevelTutorialState : int { Start = 0, Dormant = 1, FirstLaunch = 2, FirstLaunched = 3, FirstOrbited = 4 };
template <>
struct EnumNames<FirstLevelTutorialState> {
  // States of different machines may share a name such as "Start" or "Dormant": the enums are
  // scoped, and the change event's name begins with the object's name.
  static constexpr std::array<const char*, 5> names{
      "Start", "Dormant", "FirstLaunch", "FirstLaunched", "FirstOrbited"};
};
inline const char* ToString(FirstLevelTutorialState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// NavigationFSM
enum class NavigationState : int { Start = 0, Sandbox = 1, Level = 2, Home = 3, LevelComplete = 4, LevelEnd = 5, LevelTransition = 6, LevelIntro = 7, Interact = 8 };
template <>
struct EnumNames<NavigationState> {
  // By position, ChangeState(8) selects Interact, while ChangeState(9) only logs an error and
  // leaves the state alone.
  static constexpr std::array<const char*, 9> names{
      "Start", "Sandbox", "Level", "Home", "LevelComplete", "LevelEnd", "LevelTransition", "LevelIntro", "Interact"};
};
inline const char* ToString(NavigationState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// SandboxPublishFSM
enum class SandboxPublishState : int { Null = 0, Editing = 1, Finalize = 2, PublishExhibit = 3, PublishLevel = 4, PublishLevelRequirement = 5, PlayLevel = 6, PlayLevelSuccess = 7, PublishConfirmation = 8, EditUsername = 9, EditInfo = 10, Uploading = 11, Save = 12 };
template <>
struct EnumNames<SandboxPublishState> {
  // Inserting a state in the middle shifts the later ones: a new value 3 would move PublishExhibit
  // to 4, and a numeric ChangeState(3) would then select the new state.
  static constexpr std::array<const char*, 13> names{
      "Null", "Editing", "Finalize", "PublishExhibit", "PublishLevel", "PublishLevelRequirement", "PlayLevel", "PlayLevelSuccess", "PublishConfirmation", "EditUsername", "EditInfo", "Uploading", "Save"};
};
inline const char* ToString(SandboxPublishState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// SandboxUIFSM
enum class SandboxUIState : int { Start = 0, Ready = 1, Active = 2, Mass = 3, Radius = 4, Gravity = 5, Color = 6, Time = 7, View = 8, Goal = 9, BodyCustomize = 10, Controls = 11, Hidden = 12, Finishing = 13, InfoEdit = 14 };
template <>
struct EnumNames<SandboxUIState> {
  // Finishing is not the last value here, since InfoEdit follows it at 14; code should not take it
  // for the end of the range.
  static constexpr std::array<const char*, 15> names{
      "Start", "Ready", "Active", "Mass", "Radius", "Gravity", "Color", "Time", "View", "Goal", "BodyCustomize", "Controls", "Hidden", "Finishing", "InfoEdit"};
};
inline const char* ToString(SandboxUIState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// TutorialFSM
enum class TutorialState : int { Start = 0, Dormant = 1, FirstLevel = 2 };
template <>
struct EnumNames<TutorialState> {
  // Three states give positions 0 to 2, so a numeric change to 3 is refused.
  static constexpr std::array<const char*, 3> names{
      "Start", "Dormant", "FirstLevel"};
};
inline const char* ToString(TutorialState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }

// UserInputFSM
enum class UserInputState : int { Start = 0, Dormant = 1, Began = 2, Active = 3 };
template <>
struct EnumNames<UserInputState> {
  // Start is 0, yet StateMachine has no current state until the first change, so requesting Start
  // first still runs its enter handler.
  static constexpr std::array<const char*, 4> names{
      "Start", "Dormant", "Began", "Active"};
};
inline const char* ToString(UserInputState value) { return IsEnumMember(value) ? EnumName(value) : "Unknown"; }
