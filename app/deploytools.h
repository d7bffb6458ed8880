// The deployment tools' entries in the tool registry.
#pragma once

// The PC-runtime generation: a list whose target is the PC runtime (mode "-GenerateCF").
#define ID_GENERATE_PCRUNTIME 2083

void RegisterDeployTools();
