// The bootstrap-loader transfer in the tool registry (command 32891).
#pragma once

#define ID_TRANSFER_OS_BTL 32891

void RegisterBtlTool();
