/*
 * Google Test cases that pin down the delegate's constants and start-up state against a
 * HeadlessApp fixture, which provides fake settings, a fake bundle, a fake application and a
 * private home folder. They check the port rule and its edge values, and the session token's
 * format and its sharing across the process. They also check every settings key, Keychain item and
 * autosave name, the freshly created state, the queue labels and their idle threads, both
 * normalizers, the regular expression factory and the icon loader. Because the token is a
 * process-wide static, whichever test asks for it first fixes it for every later test in the same
 * binary.
 */
#include "app/shell/app_delegate.h"

#include "app/base/settings_keys.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace tavomac {
namespace {

using testing::HeadlessApp;

TEST(PortRule, WorkedValues) {
    EXPECT_EQ(portForUserId(501), "27463");
    EXPECT_EQ(portForUserId(502), "28502");
    // 10501 mod 10000 is 501, but the historical rule looks at the raw uid, so the result is
    // 28501, not 27463.
    EXPECT_EQ(portForUserId(10501), "28501");
    EXPECT_EQ(portForUserId(0), "28000");
    EXPECT_EQ(portForUserId(1000), "29000");
    // 9999 is the largest remainder, giving the top of the range, 37999.
    EXPECT_EQ(portForUserId(9999), "37999");
    // The largest unsigned uid: 4294967295 mod 10000 is 7295, giving 35295. The modulo is taken
    // before the addition, so the sum cannot overflow.
    EXPECT_EQ(portForUserId(4294967295u), std::to_string(28000 + 4294967295u % 10000));
}

TEST(PortRule, DelegateUsesTheRealUserId) {
    HeadlessApp app;
    // Without a test port, the delegate falls back to the real uid of the running process.
    EXPECT_EQ(app.delegate->localServer->port, portForUserId(static_cast<unsigned>(::getuid())));
}

TEST(SessionToken, SixtyFourLowerCaseHexDigitsInByteOrder) {
    // The expected text shows the scripted source repeating its four bytes across all 32, each
    // written high nibble first; for example, 0x0f gives "0f", not "f".
    platform::ScriptedSecureRandom scripted({0x00, 0x0f, 0xa5, 0xff});
    auto token = makeSessionTokenHex(scripted);
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, std::string("000fa5ff000fa5ff000fa5ff000fa5ff000fa5ff000fa5ff000fa5ff000fa5ff"));
    scripted.setFailing(true);
    // A failing source yields nothing at all, not a shorter token.
    EXPECT_EQ(makeSessionTokenHex(scripted), std::nullopt);
}

TEST(SessionToken, SameWithinARunAndDrawnFreshEachTime) {
    HeadlessApp app;
    const std::string token = app.delegate->localSessionTokenHex();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(app.delegate->localSessionTokenHex(), token);
    // Another delegate of the same process shares it.
    HeadlessApp other;
    // A second delegate gets the same token because the token lives in a function static, not in
    // the delegate.
    EXPECT_EQ(other.delegate->localSessionTokenHex(), token);
    // Two draws of the system source differ (as two runs do).
    platform::SystemSecureRandom random;
    // Two separate 32-byte draws compare equal only on a collision, so unequal results show that
    // each call draws fresh bytes.
    EXPECT_NE(makeSessionTokenHex(random), makeSessionTokenHex(random));
}

TEST(SettingsKeys, EveryUserDefaultsKeyAndItsProperty) {
    const std::pair<std::string, const char*> keys[] = {
        {SettingsKeys::LastJpgDirectory, "TavoselaLastJpgDirectory"},
        {SettingsKeys::LastPdfDirectory, "TavoselaLastPdfDirectory"},
        {SettingsKeys::LastPgnDirectory, "TavoselaLastPgnDirectory"},
        {SettingsKeys::RecentOpeningBooks, "TavoMacRecentOpeningBooksV1"},
        {SettingsKeys::LastVideoDirectory, "TavoselaLastVideoDirectory"},
        {SettingsKeys::LastTacticsDirectory, "TavoMacLastTacticsDirectory"},
        {SettingsKeys::LastPlayerPhotoDirectory, "TavoMacLastPlayerPhotoDirectory"},
        {SettingsKeys::TacticsIndexSignature, "TavoMacTacticsIndexSignatureV1"},
        {SettingsKeys::TacticsIndexRoot, "TavoMacTacticsIndexRootV1"},
        {SettingsKeys::TacticsIndexCache, "TavoMacTacticsIndexCacheV1"},
        {SettingsKeys::BoardOrientation, "TavoselaMainBoardFlipped"},
        {SettingsKeys::BoardVisualTheme, "TavoMacBoardVisualThemeV1"},
        {SettingsKeys::StartupWorkspace, "TavoselaStartupWorkspaceView"},
        {SettingsKeys::WorkspaceTabPreferences, "TavoMacWorkspaceTabPreferencesV1"},
        {SettingsKeys::PanelLayout, "TavoMacPanelLayoutV1"},
        {SettingsKeys::EnginePreferences, "TavoMacEnginePreferencesV1"},
        {SettingsKeys::InterfaceLanguage, "TavoMacInterfaceLanguageV1"},
        {SettingsKeys::OpenAILocal, "TavoMacOpenAIAPIKey"},
        {SettingsKeys::ElevenLabsLocal, "TavoMacElevenLabsAPIKey"},
    };
    // Each constant must spell exactly the stored key name, because a renamed key would lose
    // values that were saved earlier.
    for (const auto& [property, expected] : keys) EXPECT_EQ(property, expected);
    // The complete list: 20 keys, the diagnostic key without a property.
    std::set<std::string> all(std::begin(SettingsKeys::AllUserDefaultsKeys), std::end(SettingsKeys::AllUserDefaultsKeys));
    // The set keeps only distinct names: the 19 listed keys plus the diagnostic key make 20. A
    // duplicate in the list would shrink the set and fail this count.
    EXPECT_EQ(all.size(), 20u);
    EXPECT_TRUE(all.count("TavoMacLastOpenAIVoiceDiagnostic"));
    for (const auto& [property, expected] : keys) EXPECT_TRUE(all.count(property)) << property;
}

TEST(SettingsKeys, KeychainItemsAutosaveNamesAndArchives) {
    HeadlessApp app;
    const AppDelegate& d = *app.delegate;
    EXPECT_STREQ(SettingsKeys::OpenAIKeychainService, "com.tavosela.kestrum.openai");
    EXPECT_STREQ(SettingsKeys::OpenAIKeychainAccount, "api-key");
    EXPECT_STREQ(SettingsKeys::ElevenLabsKeychainService, "com.tavosela.kestrum.elevenlabs");
    EXPECT_STREQ(SettingsKeys::ElevenLabsKeychainAccount, "api-key");
    EXPECT_STREQ(SettingsKeys::MainWindowAutosave, "TavoselaMainWindow");
    EXPECT_STREQ(SettingsKeys::AnalysisWindowAutosave, "TavoselaAnalysisWindow");
    EXPECT_STREQ(SettingsKeys::SpectatorWindowAutosave, "TavoselaSpectatorWindow");
    EXPECT_STREQ(SettingsKeys::DetachedBoardWindowAutosave, "TavoMacDetachedBoardWindow");
    EXPECT_STREQ(SettingsKeys::TavoMediaWindowAutosave, "TavoMacTavoMediaWindow");
    EXPECT_STREQ(SettingsKeys::PositionLearningWindowAutosave, "TavoMacPositionLearningWindow");
    EXPECT_STREQ(SettingsKeys::PersistedTvbCatalogFileName, "TavoDatabaseArchives.json");
    EXPECT_STREQ(SettingsKeys::PersistedTvbDirectoryName, "TavoDatabaseArchives");
    // The chunk limit is 2^32 bytes.
    EXPECT_EQ(d.documents.maximumChunkedTvbArchiveFileSize, 4294967296LL);
}

TEST(AppDelegateState, InitialValues) {
    HeadlessApp app{testing::HeadlessAppOptions{.standInServer = false}};
    const AppDelegate& d = *app.delegate;
    EXPECT_EQ(d.window, nullptr);
    EXPECT_EQ(d.webView, nullptr);
    EXPECT_FALSE(d.startupSplashIsDismissing);
    EXPECT_EQ(d.startupCrossfadeDuration, 1.5);
    EXPECT_FALSE(d.positionLearningPayload.has_value());
    EXPECT_FALSE(d.pdfLibrary.interactivePdfHasEmbeddedData.has_value());
    EXPECT_EQ(d.pdfLibrary.interactivePdfBundledRole, "");
    EXPECT_TRUE(d.pdfLibrary.interactivePdfTextPageCache.empty());
    EXPECT_EQ(d.initialLoadAttempts, 0);
    EXPECT_EQ(d.localServer->process, nullptr);
    EXPECT_EQ(d.localServer->restartAttempt, 0);
    EXPECT_FALSE(d.localServer->shutdownRequested);
    EXPECT_TRUE(d.documents.printJobs.empty());
    EXPECT_TRUE(d.documents.pdfSaveJobs.empty());
    EXPECT_FALSE(d.enginePanelOnlyNativeMode);
    EXPECT_EQ(d.coach.aiCoachSpeechSilenceInterval, 1.6);
    EXPECT_EQ(d.coach.aiCoachSpeechProvider, "appleOnline");
    EXPECT_EQ(d.coach.aiCoachSpeechLocaleIdentifier, "fr-FR");
    EXPECT_EQ(d.coach.aiCoachSpeechRecognitionGeneration, 0);
    EXPECT_EQ(d.coach.moveCommentAudioRequestId, "");
    EXPECT_TRUE(d.requestTargets.empty());
    EXPECT_FALSE(d.localServer->startupError.has_value());
    EXPECT_FALSE(d.terminationWorkspaceSaveInProgress);
    EXPECT_FALSE(d.terminationWorkspaceSaveCompleted);
    EXPECT_TRUE(d.pendingFinderPgnURLs.empty());
    EXPECT_FALSE(d.finderPgnDeliveryInProgress);
}

TEST(AppDelegateState, QueuesAreNamedAndStartNothing) {
    HeadlessApp app;
    AppDelegate& d = *app.delegate;
    EXPECT_EQ(d.pdfLibrary.interactivePdfPreparationQueue.label(), "com.tavomac.interactive-pdf-preparation");
    EXPECT_EQ(d.pdfLibrary.interactivePdfPreparationQueue.qualityOfService(), platform::QualityOfService::UserInitiated);
    EXPECT_EQ(d.pdfLibrary.interactivePdfPromiseQueue.label(), "com.tavomac.interactive-pdf-export");
    // The export queue is the only one here that allows two items at once; the loop below checks
    // that the other three are serial.
    EXPECT_EQ(d.pdfLibrary.interactivePdfPromiseQueue.maxConcurrentOperations(), 2);
    EXPECT_EQ(d.documents.persistedTvbQueue.label(), "com.tavosela.database-archives");
    EXPECT_EQ(d.documents.persistedTvbQueue.qualityOfService(), platform::QualityOfService::Utility);
    EXPECT_EQ(d.finderPgnImportQueue.label(), "com.tavosela.finder-pgn-import");
    EXPECT_EQ(d.finderPgnImportQueue.qualityOfService(), platform::QualityOfService::UserInitiated);
    for (auto* q : {&d.pdfLibrary.interactivePdfPreparationQueue, &d.documents.persistedTvbQueue, &d.finderPgnImportQueue})
        EXPECT_EQ(q->maxConcurrentOperations(), 1);
    for (auto* q : {&d.pdfLibrary.interactivePdfPreparationQueue, &d.pdfLibrary.interactivePdfPromiseQueue, &d.documents.persistedTvbQueue,
                    &d.finderPgnImportQueue})
        EXPECT_FALSE(q->hasStartedThreads());
    // Creating the delegate reads no defaults and writes nothing.
    EXPECT_TRUE(app.settings.keys().empty());
    EXPECT_FALSE(std::filesystem::exists(app.home.dataHome()));
}

TEST(Normalizations, StartupWorkspaceView) {
    using D = AppDelegate;
    EXPECT_EQ(D::normalizedStartupWorkspaceView(std::nullopt), std::nullopt);
    EXPECT_EQ(D::normalizedStartupWorkspaceView("  basesView\n"), "basesView");
    EXPECT_EQ(D::normalizedStartupWorkspaceView("BasesView"), std::nullopt);
    // Neither a prefix nor a different case is accepted; only the full, exact view name matches.
    EXPECT_EQ(D::normalizedStartupWorkspaceView("tavomedia"), std::nullopt);
    for (const char* view : {"playView", "openingsView", "basesView", "mediaView", "courseView", "lessonView",
                             "tavoMediaView"})
        EXPECT_EQ(D::normalizedStartupWorkspaceView(view), view);
    // Trimming must also remove non-ASCII blanks on both sides, not only spaces, tabs and
    // newlines.
    EXPECT_EQ(D::normalizedStartupWorkspaceView("\t\xC2\xA0playView\xE2\x80\xA8"), "playView"); // Unicode blanks
    // An empty string stays empty after trimming and matches no view.
    EXPECT_EQ(D::normalizedStartupWorkspaceView(""), std::nullopt);
}

TEST(Normalizations, BoardVisualTheme) {
    using D = AppDelegate;
    EXPECT_EQ(D::normalizedBoardVisualTheme(" Hatch "), "hatch");
    EXPECT_EQ(D::normalizedBoardVisualTheme("TAVOMAC"), "tavomac");
    EXPECT_EQ(D::normalizedBoardVisualTheme("classic\n"), "classic");
    EXPECT_EQ(D::normalizedBoardVisualTheme("sela"), "sela");
    EXPECT_EQ(D::normalizedBoardVisualTheme("marble"), std::nullopt);
    EXPECT_EQ(D::normalizedBoardVisualTheme(std::nullopt), std::nullopt);
}

TEST(Normalizations, StoredValuesReadThroughTheSettingsStore) {
    HeadlessApp app;
    EXPECT_EQ(AppDelegate::normalizedBoardVisualTheme(app.settings.string(SettingsKeys::BoardVisualTheme)),
              std::nullopt); // absent key
    // A stored value is trimmed on reading, so text with surrounding blanks still selects its
    // view.
    app.settings.setString(SettingsKeys::StartupWorkspace, " basesView\n");
    EXPECT_EQ(AppDelegate::normalizedStartupWorkspaceView(app.settings.string(SettingsKeys::StartupWorkspace)),
              "basesView");
}

TEST(MakeRegularExpression, ThrowsForAPatternThatDoesNotCompile) {
    // The unbalanced parenthesis makes compilation fail, and the error reaches the caller as an
    // exception.
    EXPECT_THROW(AppDelegate::makeRegularExpression("([a-z]"), platform::RegularExpressionError);
    auto expression = AppDelegate::makeRegularExpression("\\b([a-h][1-8])\\b");
    // In "e4 d5 exd5", both "e4" and "d5" match. The "d5" inside "exd5" does not, because "x" and
    // "d" are both word characters, so no word boundary lies between them.
    EXPECT_EQ(expression.matches("e4 d5 exd5").size(), 2u);
}

TEST(ApplicationIcon, MissingResourceKeepsTheDefault) {
    HeadlessApp app;
    app.delegate->applyApplicationIcon(); // no resource folder yet
    // With no resource folder, the loader returns before building any path, so no icon is set.
    EXPECT_EQ(app.application.iconPath(), "");
    app.bundle.resources = app.home.root() / "Resources";
    app.delegate->applyApplicationIcon();
    // Once a folder is named but holds no icon file, `is_regular_file` is false and the default
    // icon stays.
    EXPECT_EQ(app.application.iconPath(), "");
    testing::writeText(app.home.root() / "Resources/TavoMac.icns", "icns");
    app.delegate->applyApplicationIcon();
    // The fake application records only the path it was given, so writing a few bytes is enough to
    // produce a regular file.
    EXPECT_EQ(app.application.iconPath(), (app.home.root() / "Resources/TavoMac.icns").string());
}

} // namespace
} // namespace tavomac
