// The bootstrap-loader transfer in the tool registry (command 32891).
#pragma once
#include "resources/commands.h"

void RegisterBtlTool();
