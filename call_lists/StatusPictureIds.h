#pragma once

// The image library's identifiers of the status pictures that the directory rows, the contact side bar
// and the presence columns draw, shared by the picture lists and the program that draws the placeholder
// art. Each is a list icon that nothing else uses.

// Presence: a dot in the state's colour.
constexpr int kAvailablePicture = 85;              // green dot
constexpr int kAwayPicture = 86;                   // amber dot
constexpr int kBusyPicture = 87;                   // red dot
constexpr int kDoNotDisturbPicture = 88;           // red dot crossed by a white bar
constexpr int kOfflinePicture = 89;                // grey dot
constexpr int kUnknownPicture = 90;                // grey ring
constexpr int kForwardedPicture = 224;             // green dot with a white arrow: calls go elsewhere
constexpr int kDoNotDisturbForwardedPicture = 226; // red dot with a white arrow
// A number's type, the contact's others.
constexpr int kHomePicture = 43;             // a house
constexpr int kMobilePicture = 166;          // a handset with a screen
constexpr int kBusinessPicture = 167;        // a briefcase, both business numbers
constexpr int kFaxPicture = 168;             // a machine with a sheet
constexpr int kPagerPicture = 182;           // a flat box with a display
constexpr int kAlternatePicture = 44;        // two people
constexpr int kAssistantPicture = 45;        // a person with a badge
constexpr int kAlternateNumbersPicture = 46; // a list of numbers
// Notes: a note in its colour, the plain one then B, C, G, L, M, N, O, P, R, T, V; the important notes'
// twelve follow, marked with an exclamation mark.
constexpr int kFirstNotesPicture = 141;
constexpr int kNotesPictures = 12;
