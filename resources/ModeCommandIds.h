#pragma once
// Strings of the mode controllers' commands and background jobs
// (resources/ModeCommandStrings.rc).

#define IDS_ALREADY_ATTACHING_MAIL 61574
