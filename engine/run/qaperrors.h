// Codes of the communication library that the engine itself names.
#pragma once
#define QAPERR_NO_CONNECTION 4808       // no connection to the controller (offline)
#define QAPERR_REQUEST_INTERRUPTED 12043
#define QAPERR_NOT_INITIALISED 12062    // not initialised / no link
#define QAPERR_STATION_NOT_AVAILABLE 13097
