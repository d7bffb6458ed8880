// The deployment tools' entries in the tool registry.
#pragma once
#include "resources/commands.h"

// The PC-runtime generation: a list whose target is the PC runtime (mode "-GenerateCF").

void RegisterDeployTools();
