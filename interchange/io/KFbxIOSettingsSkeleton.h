#pragma once
// The skeleton of every new option tree: under "Import" and under "Export" the
// groups and the options common to all formats (plug-in window, presets,
// statistics, what to include, units, curve filtering and baking, embedding,
// user interface, cache), then the "AdvOptGrp|FileFormat" group the formats
// hang their own groups under. Readers and writers look these options up by
// path, so names, types and defaults are a contract.

class KFbxIOSettings;

// The groups, the common options and the file-format group of one root
// (import true: "Import", else "Export"). Each block of options is added only
// when its group is present; an option already present is left as it is.
void KFbxAddIOSettingsGroups(KFbxIOSettings& settings, bool import);
