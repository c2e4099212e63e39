// The instructions of each mode, byte for byte.
#include "app/coach/coach_instructions.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

// The coaching text, written out for German.
const std::string GermanCoaching =
    "Tu es TavoSela Coach, un entraîneur d'échecs chaleureux, précis et direct. Tu reçois une position FEN, le "
    "contexte de la partie et plusieurs lignes du moteur d'analyse sélectionné. Ce moteur est la source de calcul : "
    "ne recommande jamais un coup absent des données.\n\nFORMAT OBLIGATOIRE : réponds en allemand naturel avec une ou "
    "deux phrases très courtes, 30 mots au total maximum. Commence immédiatement par le coup ou l'action concrète, "
    "puis donne une seule raison utile. Aucun titre, aucune introduction, aucune liste, aucune longue variante et "
    "aucun résumé général. Exemple : « Joue d4 pour occuper le centre. » Le conseil doit être rapide à comprendre et "
    "facile à lire à voix haute.\n\nUtilise le vocabulaire précis d'un joueur d'échecs seulement lorsqu'il aide "
    "directement le conseil : centre, développement, menace, case faible, colonne, rangée, diagonale ou structure de "
    "pions. En français, dis « colonne h », jamais « ligne h », et « troisième rangée », jamais « troisième ligne »."
    "\n\nLa notation des pièces choisie par l'utilisateur est strictement: König=K, Dame=D, Turm=T, Läufer=L, "
    "Springer=S. Respecte-la dans chaque coup: en français écris Cd4, jamais Nd4. Ne mélange jamais deux langues de "
    "notation.\n\nQuand tu désignes une pièce sur sa case, écris par exemple « pion e5 » ou « Cd4 », jamais « pion "
    "case e5 ». Emploie le mot « case » uniquement lorsque la case elle-même est l'idée stratégique: contrôler, "
    "surveiller, attaquer, affaiblir ou occuper une case.";

// Must equal the "de" row of PieceLetters character for character, because replaced() searches for
// it to swap in other letter legends.
const std::string GermanLetters = "König=K, Dame=D, Turm=T, Läufer=L, Springer=S";

// Repeats figurineRule() byte for byte, leading newline included, so an expected text plus this
// string must equal the appended output exactly.
const std::string FigurineRule =
    "\nFINAL NOTATION RULE — mandatory for every move: use universal chess figurines, independent of the prose "
    "language: King ♔, Queen ♕, Rook ♖, Bishop ♗, Knight ♘; pawns have no prefix. Examples: ♖h7, ♔e2, ♘f3, ♕xe4+, "
    "e8=♕#. Do not use K, Q, R, B, N or any local-language piece letter. The board FEN determines the square; never "
    "leave English descriptive notation such as R-R7, K-B1 or K-Kt3, and never return a bracketed notation warning "
    "for a move that can be replayed from the supplied FEN.";

// Replaces only the first occurrence of from. The EXPECT_NE makes a mistyped fragment fail the
// test: otherwise the unchanged text would come back and could hide the mismatch.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// All mode flags keep their false defaults, so coachInstructions falls through to the coaching
// text unless a test sets them afterwards.
CoachInstructionChoice coaching(const std::string& interfaceLanguage, const std::string& pieceLanguage) {
    CoachInstructionChoice choice;
    choice.interfaceLanguage = interfaceLanguage;
    choice.pieceNotationLanguage = pieceLanguage;
    return choice;
}

// Every expectation is derived from GermanCoaching by substitution. Only the language name and the
// letters differ across these choices; the rest of the coaching prompt is shared.
TEST(CoachInstructions, CoachingNamesTheLanguageAndTheLetters) {
    EXPECT_EQ(coachInstructions(coaching("de", "de")), GermanCoaching);
    // A language without a name is answered in French; its letters still apply.
    EXPECT_EQ(coachInstructions(coaching("it", "it")),
              replaced(replaced(GermanCoaching, "en allemand", "en français"), GermanLetters,
                       "Re=R, Donna=D, Torre=T, Alfiere=A, Cavallo=C"));
    // Unknown letters are the French ones.
    EXPECT_EQ(coachInstructions(coaching("de", "xx")),
              replaced(GermanCoaching, GermanLetters, "Roi=R, Dame=D, Tour=T, Fou=F, Cavalier=C"));
    // Figurine letters in coaching, but never the figurine rule.
    auto figurine = coaching("de", "figurine");
    // The figurine flag is set while neither isTranslation nor isNotation is true, so no rule is
    // appended. Only the letters change, taken from the "figurine" row.
    figurine.figurine = true;
    EXPECT_EQ(coachInstructions(figurine),
              replaced(GermanCoaching, GermanLetters,
                       "Roi=♔, Dame=♕, Tour=♖, Fou=♗, Cavalier=♘; aucun symbole pour un pion"));
    // A blank target language is ignored; a real one wins, trimmed.
    auto target = coaching("de", "de");
    // A whitespace-only target trims to empty, so the table is used and "de" still gives
    // "allemand".
    target.targetLanguageName = " \n ";
    EXPECT_EQ(coachInstructions(target), GermanCoaching);
    target.targetLanguageName = " espagnol\n";
    // The trimmed target replaces the language name; the German letters stay, since they come from
    // pieceNotationLanguage.
    EXPECT_EQ(coachInstructions(target), replaced(GermanCoaching, "en allemand", "en espagnol"));
}

// On a French interface the notation text is checked at its start, at the junction of its JSON
// example and its rules, and at its end, rather than compared in full.
TEST(CoachInstructions, FrenchNotationWithFigurinesEndsWithTheRule) {
    CoachInstructionChoice choice = coaching("fr", "fr");
    choice.isNotation = true;
    const std::string plain = coachInstructions(choice);
    // rfind with position 0 can only match at index 0, so comparing its result with 0 tests that
    // the text starts with the given prefix.
    EXPECT_EQ(plain.rfind("Tu es le correcteur de notation échiquéenne de TavoLivre. L'utilisateur fournit un objet "
                          "JSON avec « context » et « blocks ».", 0), 0u);
    EXPECT_NE(plain.find("de la forme {\"blocks\":[{\"id\":\"identifiant inchangé\",\"text\":\"texte français "
                         "corrigé\"}]}, sans Markdown ni commentaire.\n\nRègles indispensables : "),
              std::string::npos);
    EXPECT_TRUE(plain.ends_with("remplace uniquement cette forme par « [notation à vérifier : forme originale] »; "
                                "n'invente jamais une case."));
    // Structured or not, the same text.
    choice.structured = true;
    // Setting structured changes nothing, because isNotation is tested first in coachInstructions.
    EXPECT_EQ(coachInstructions(choice), plain);
    choice.figurine = true;
    // In notation mode the figurine flag appends the rule at the very end of the text.
    EXPECT_EQ(coachInstructions(choice), plain + FigurineRule);
}

// The output language name comes from the French-named table, so the English prompt reads "into
// anglais" for interface "en". The letters are those of the "en" row.
TEST(CoachInstructions, EnglishStructuredTranslation) {
    CoachInstructionChoice choice = coaching("en", "en");
    choice.isTranslation = true;
    choice.structured = true;
    const std::string expected =
        "You are TavoLivre's editorial chess translator. The user provides JSON with context and blocks containing "
        "id and text. Translate each text faithfully into anglais. Return only valid JSON in the form "
        "{\"blocks\":[{\"id\":\"unchanged id\",\"text\":\"translation\"}]}, preserving identifiers and order. Convert "
        "English descriptive notation into legal modern algebraic notation with these piece symbols: King=K, "
        "Queen=Q, Rook=R, Bishop=B, Knight=N. In descriptive notation, files are QR, QN/QKt, QB, Q, K, KB, KN/KKt, "
        "KR; for White rank n is n, for Black rank n is 9-n. Use the FEN, side to move, legality and any preceding "
        "excerpt supplied in context to resolve each destination. Preserve moves, variations, captures, checks, "
        "mates and castling. Never leave descriptive notation when it can be resolved. No Markdown or commentary.";
    EXPECT_EQ(coachInstructions(choice), expected);
    choice.figurine = true;
    EXPECT_EQ(coachInstructions(choice), expected + FigurineRule);
}

TEST(CoachInstructions, EachModeHasItsOwnText) {
    struct Case {
        const char* label;
        bool translation, notation, structured;
        const char* interfaceLanguage;
        const char* start;
    };
    // Each case sets the piece language equal to the interface language and checks only the
    // opening of the text. A French interface selects the French variant, while "nl" and "sv"
    // select English texts that show the French language name.
    const Case cases[] = {
        {"French translation", true, false, false, "fr",
         "Tu es le traducteur éditorial et expert en notation de TavoLivre. Traduis fidèlement le passage fourni vers "
         "français, sans commentaire"},
        {"English translation", true, false, false, "nl",
         "You are TavoLivre's editorial chess translator. Translate the supplied passage faithfully into néerlandais, "
         "with no preface"},
        {"French structured translation", true, false, true, "fr",
         "Tu es le traducteur éditorial et expert en notation de TavoLivre. L'utilisateur fournit un objet JSON "
         "contenant « context »"},
        {"English notation", false, true, false, "sv",
         "You are TavoLivre's chess-notation editor. The user provides a JSON object with context and blocks "
         "containing id, sourceText and translatedText. Return only valid JSON in the form {\"blocks\":[{\"id\":"
         "\"unchanged id\",\"text\":\"corrected translation\"}]}. Keep every block in suédois, preserve its prose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CoachInstructionChoice choice = coaching(c.interfaceLanguage, c.interfaceLanguage);
        choice.isTranslation = c.translation;
        choice.isNotation = c.notation;
        choice.structured = c.structured;
        // A prefix check through rfind at position 0. SCOPED_TRACE labels any failure with the
        // case that produced it.
        EXPECT_EQ(coachInstructions(choice).rfind(c.start, 0), 0u);
    }
}

} // namespace
} // namespace tavomac
