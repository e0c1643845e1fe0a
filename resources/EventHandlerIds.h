#pragma once
// Strings of the engine-event handlers of the two modes (resources/EventHandlers.rc).

#define IDS_FILE_IN_USE_RETRY 318
