// The names of every user-defaults key and Keychain item of the
// application, the window-frame autosave names and the queue labels: the
// one place that spells them. A low header, so that every subsystem reads
// its keys from here.
#pragma once

namespace tavomac::SettingsKeys {

// User-defaults keys (the complete list).
inline constexpr const char* LastJpgDirectory          = "TavoselaLastJpgDirectory";
// The key texts use two different prefixes, so no key can be worked out from its constant's name;
// each must be used exactly as it is spelled here.
inline constexpr const char* LastPdfDirectory          = "TavoselaLastPdfDirectory";
inline constexpr const char* LastPgnDirectory          = "TavoselaLastPgnDirectory";
// Stored values are found only by these exact texts: changing a text, such as its V1 ending,
// leaves the values stored under the old text unread.
inline constexpr const char* RecentOpeningBooks        = "TavoMacRecentOpeningBooksV1";
inline constexpr const char* LastVideoDirectory        = "TavoselaLastVideoDirectory";
inline constexpr const char* LastTacticsDirectory      = "TavoMacLastTacticsDirectory";
inline constexpr const char* LastPlayerPhotoDirectory  = "TavoMacLastPlayerPhotoDirectory";
inline constexpr const char* TacticsIndexSignature     = "TavoMacTacticsIndexSignatureV1";
inline constexpr const char* TacticsIndexRoot          = "TavoMacTacticsIndexRootV1";
inline constexpr const char* TacticsIndexCache         = "TavoMacTacticsIndexCacheV1";
// This key's text speaks of the board being flipped while its constant is named BoardOrientation;
// the stored value is found only by the text.
inline constexpr const char* BoardOrientation          = "TavoselaMainBoardFlipped";
inline constexpr const char* BoardVisualTheme          = "TavoMacBoardVisualThemeV1";
inline constexpr const char* StartupWorkspace          = "TavoselaStartupWorkspaceView";
inline constexpr const char* WorkspaceTabPreferences   = "TavoMacWorkspaceTabPreferencesV1";
inline constexpr const char* PanelLayout               = "TavoMacPanelLayoutV1";
inline constexpr const char* EnginePreferences         = "TavoMacEnginePreferencesV1";
inline constexpr const char* InterfaceLanguage         = "TavoMacInterfaceLanguageV1";
// These two are user-defaults keys, separate from the Keychain items below, and they appear in
// AllUserDefaultsKeys with the rest.
inline constexpr const char* OpenAILocal               = "TavoMacOpenAIAPIKey";
inline constexpr const char* ElevenLabsLocal           = "TavoMacElevenLabsAPIKey";
inline constexpr const char* LastOpenAIVoiceDiagnostic = "TavoMacLastOpenAIVoiceDiagnostic";

// Every user-defaults key, in the order above.
inline constexpr const char* AllUserDefaultsKeys[] = {
    LastJpgDirectory, LastPdfDirectory, LastPgnDirectory, RecentOpeningBooks,
    LastVideoDirectory, LastTacticsDirectory, LastPlayerPhotoDirectory,
    TacticsIndexSignature, TacticsIndexRoot, TacticsIndexCache, BoardOrientation,
    BoardVisualTheme, StartupWorkspace, WorkspaceTabPreferences, PanelLayout,
    EnginePreferences, InterfaceLanguage, OpenAILocal, ElevenLabsLocal,
    LastOpenAIVoiceDiagnostic,
};

// Keychain items (generic passwords): service and account.
inline constexpr const char* OpenAIKeychainService     = "com.tavosela.kestrum.openai";
// Both Keychain items use the same account text, so only their service texts tell them apart.
inline constexpr const char* OpenAIKeychainAccount     = "api-key";
inline constexpr const char* ElevenLabsKeychainService = "com.tavosela.kestrum.elevenlabs";
inline constexpr const char* ElevenLabsKeychainAccount = "api-key";

// Window-frame autosave names.
inline constexpr const char* MainWindowAutosave             = "TavoselaMainWindow";
inline constexpr const char* AnalysisWindowAutosave         = "TavoselaAnalysisWindow";
inline constexpr const char* SpectatorWindowAutosave        = "TavoselaSpectatorWindow";
inline constexpr const char* DetachedBoardWindowAutosave    = "TavoMacDetachedBoardWindow";
inline constexpr const char* TavoMediaWindowAutosave        = "TavoMacTavoMediaWindow";
inline constexpr const char* PositionLearningWindowAutosave = "TavoMacPositionLearningWindow";

// Game-database archive names (app/documents).
inline constexpr const char* PersistedTvbCatalogFileName = "TavoDatabaseArchives.json";
inline constexpr const char* PersistedTvbDirectoryName   = "TavoDatabaseArchives";

// Queue labels.
inline constexpr const char* InteractivePdfPreparationQueue = "com.tavomac.interactive-pdf-preparation";
// The constant's name says "promise" while its label says "export"; code refers to the constant,
// so the label is only the text the queue carries.
inline constexpr const char* InteractivePdfPromiseQueue     = "com.tavomac.interactive-pdf-export";
// The queue labels use two different prefixes, as the user-defaults keys do.
inline constexpr const char* PersistedTvbQueue              = "com.tavosela.database-archives";
// All four queue labels are distinct from one another.
inline constexpr const char* FinderPgnImportQueue           = "com.tavosela.finder-pgn-import";

} // namespace tavomac::SettingsKeys
