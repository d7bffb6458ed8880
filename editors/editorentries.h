// The registry entries of the editors: per keyword the editor, its preset from the parsed record
// and its result. Each family registers its own; RegisterAllEditors registers every family.
#pragma once

class CEditorRegistry;

void RegisterConnectionEditors(CEditorRegistry& registry);  // Connection, ConnectionChange
void RegisterModuleEditors(CEditorRegistry& registry);      // Download ... DeleteMemory
void RegisterSystemEditors(CEditorRegistry& registry);      // TransferOSBTL, JTUpdateFileGenerate, JT000, BackupModules
void RegisterAllEditors(CEditorRegistry& registry);
