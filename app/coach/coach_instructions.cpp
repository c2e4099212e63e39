/*
 * Builds the system-message text for each AI coach request from a CoachInstructionChoice. Two
 * tables are scanned linearly by lookUp: interface language codes give the French name of the
 * output language, and notation language codes give a piece-letter legend. coachInstructions first
 * resolves the language name and the letters. It then picks one of seven fixed texts in priority
 * order (notation correction, structured translation, plain translation, coaching), taking the
 * French or English variant by whether the interface language is exactly "fr". Finally it appends
 * the figurine rule in the book-source modes. Nothing is shared or stored, so each call depends
 * only on its argument.
 */
#include "app/coach/coach_instructions.h"

#include "app/base/text.h"

#include <optional>
#include <string_view>
#include <utility>

namespace tavomac {

namespace {

// Output language names by interface language code (the interface languages
// of the application).
constexpr std::pair<std::string_view, std::string_view> OutputLanguageNames[] = {
    {"fr", "français"},
    {"en", "anglais"},
    {"de", "allemand"},
    {"zh", "chinois"},
    {"hi", "hindi"},
    {"ja", "japonais"},
    {"ar", "arabe"},
    {"ru", "russe"},
    {"es", "espagnol"},
    {"hr", "croate"},
    {"pt", "portugais"},
    {"nb", "norvégien bokmål"},
    {"sv", "suédois"},
    {"fi", "finnois"},
    {"pl", "polonais"},
    {"hu", "hongrois"},
    {"nl", "néerlandais"},
    {"fa", "persan"},
    {"tr", "turc"},
    {"da", "danois"},
};

// Piece letters by notation language; "figurine" and "it" are notation
// languages without being interface languages.
constexpr std::pair<std::string_view, std::string_view> PieceLetters[] = {
    {"figurine", "Roi=♔, Dame=♕, Tour=♖, Fou=♗, Cavalier=♘; aucun symbole pour un pion"},
    {"fr", "Roi=R, Dame=D, Tour=T, Fou=F, Cavalier=C"},
    {"en", "King=K, Queen=Q, Rook=R, Bishop=B, Knight=N"},
    {"de", "König=K, Dame=D, Turm=T, Läufer=L, Springer=S"},
    {"zh", "王=王, 后=后, 车=车, 象=象, 马=马"},
    {"hi", "राजा=रा, वज़ीर=व, हाथी=ह, ऊँट=ऊ, घोड़ा=घ"},
    {"ja", "王=王, クイーン=后, ルーク=車, ビショップ=象, ナイト=馬"},
    {"ar", "ملك=م, وزير=و, رخ=ر, فيل=ف, حصان=ح"},
    {"ru", "Король=Кр, Ферзь=Ф, Ладья=Л, Слон=С, Конь=К"},
    {"es", "Rey=R, Dama=D, Torre=T, Alfil=A, Caballo=C"},
    {"pt", "Rei=R, Dama=D, Torre=T, Bispo=B, Cavalo=C"},
    {"it", "Re=R, Donna=D, Torre=T, Alfiere=A, Cavallo=C"},
    {"nl", "Koning=K, Dame=D, Toren=T, Loper=L, Paard=P"},
    {"pl", "Król=K, Hetman=H, Wieża=W, Goniec=G, Skoczek=S"},
    {"hu", "Király=K, Vezér=V, Bástya=B, Futó=F, Huszár=H"},
    {"hr", "Kralj=K, Dama=D, Top=T, Lovac=L, Skakač=S"},
    {"nb", "Konge=K, Dronning=D, Tårn=T, Løper=L, Springer=S"},
    {"sv", "Kung=K, Dam=D, Torn=T, Löpare=L, Springare=S"},
    {"fi", "Kuningas=K, Daami=D, Torni=T, Lähetti=L, Ratsu=R"},
    {"fa", "شاه=ش, وزیر=و, رخ=ر, فیل=ف, اسب=ا"},
    {"tr", "Şah=Ş, Vezir=V, Kale=K, Fil=F, At=A"},
    {"da", "Konge=K, Dronning=D, Tårn=T, Løber=L, Springer=S"},
};

// N is deduced from the array reference, so both tables can be passed without a size. The scan
// compares codes exactly and case-sensitively, and the first matching row wins. The value is
// returned as a new std::string; a missing code gives std::nullopt so each caller can choose its
// own fallback.
template <std::size_t N>
std::optional<std::string> lookUp(const std::pair<std::string_view, std::string_view> (&table)[N],
                                  const std::string& key) {
    for (const auto& [code, value] : table)
        if (code == key) return std::string(value);
    return std::nullopt;
}

// ---- The texts, piece by piece ---------------------------------------------
// Each is the concatenation of its pieces; the French book-source texts name
// the French letters themselves.

std::string coachingText(const std::string& language, const std::string& letters) {
    // The coaching prompt is written in French for every interface language. Only the output
    // language and the piece letters vary. The language is inserted as an adjective after "réponds
    // en", so "allemand" yields "réponds en allemand naturel". The letters follow "strictement: ".
    // The adjacent literals are joined at compile time, and the leading std::string(...) makes the
    // following + calls build a std::string rather than add pointers.
    return std::string("Tu es TavoSela Coach, un entraîneur d'échecs chaleureux, précis et direct. Tu reçois une position FEN, le contexte de la partie et plusieurs lignes du moteur d'analyse sélectionné. Ce moteur est la source de calcul : ne recommande jamais un coup absent des données."
           "\n\n"
           "FORMAT OBLIGATOIRE : réponds en ")
         + language
         + " naturel avec une ou deux phrases très courtes, 30 mots au total maximum. Commence immédiatement par le coup ou l'action concrète, puis donne une seule raison utile. Aucun titre, aucune introduction, aucune liste, aucune longue variante et aucun résumé général. Exemple : « Joue d4 pour occuper le centre. » Le conseil doit être rapide à comprendre et facile à lire à voix haute."
           "\n\n"
           "Utilise le vocabulaire précis d'un joueur d'échecs seulement lorsqu'il aide directement le conseil : centre, développement, menace, case faible, colonne, rangée, diagonale ou structure de pions. En français, dis « colonne h », jamais « ligne h », et « troisième rangée », jamais « troisième ligne »."
           "\n\n"
           "La notation des pièces choisie par l'utilisateur est strictement: "
         + letters
         + ". Respecte-la dans chaque coup: en français écris Cd4, jamais Nd4. Ne mélange jamais deux langues de notation."
           "\n\n"
           "Quand tu désignes une pièce sur sa case, écris par exemple « pion e5 » ou « Cd4 », jamais « pion case e5 ». Emploie le mot « case » uniquement lorsque la case elle-même est l'idée stratégique: contrôler, surveiller, attaquer, affaiblir ou occuper une case.";
}

// Takes only the language: the piece letters inside it are written out as the French ones. On a
// French interface, plain translation therefore uses French letters whatever pieceNotationLanguage
// holds. The text asks for a single translated passage, not JSON.
std::string frenchTranslationText(const std::string& language) {
    return std::string("Tu es le traducteur éditorial et expert en notation de TavoLivre. Traduis fidèlement le passage fourni vers ")
         + language
         + ", sans commentaire, sans préface et sans guillemets ajoutés. Conserve les paragraphes et la ponctuation. Emploie le vocabulaire précis des joueurs d’échecs : colonne pour un axe vertical, rangée pour un axe horizontal, case faible, avant-poste, initiative, structure de pions et variante."
           "\n\n"
           "Le livre emploie l'ancienne notation descriptive anglaise. Convertis systématiquement les coups en notation algébrique française moderne : Roi=R, Dame=D, Tour=T, Fou=F, Cavalier=C; aucun symbole pour un pion. Utilise la FEN du diagramme précédent fournie dans le contexte JSON et la légalité de la suite. Une forme comme K-B1 ou K-Kt3 ne doit jamais rester dans la traduction. Formate une variante ainsi : « 2...Rb1 3.Rc3-Re1 4.Rd4-De1 5.Re5-Rb1 6.Re6 »; point collé au numéro, tiret entre les coups blancs et noirs, espace entre les numéros, sans virgule ni point-virgule. Écris De1, jamais Qe1. Si elle est réellement ambiguë, écris « [notation à vérifier : forme originale] » plutôt que d'inventer. Retourne uniquement la traduction prête à remplacer le passage source.";
}

// Both the language and the letters are spliced in. The language is always a French name from
// OutputLanguageNames or the trimmed target name, so the English text can read "into néerlandais".
// The descriptive-notation rule (Black rank n is 9-n) is part of the fixed wording.
std::string englishTranslationText(const std::string& language, const std::string& letters) {
    return std::string("You are TavoLivre's editorial chess translator. Translate the supplied passage faithfully into ")
         + language
         + ", with no preface, quotation marks or commentary. Use precise chess vocabulary. Convert English descriptive notation into legal modern algebraic notation with these piece symbols: "
         + letters
         + ". In descriptive notation, files are QR, QN/QKt, QB, Q, K, KB, KN/KKt, KR; for White rank n is n, for Black rank n is 9-n. Use the supplied FEN, side to move and move sequence whenever available to resolve every destination. Preserve paragraphs, punctuation, move numbers, variations, captures, checks, mates and castling. Return only the ready-to-insert translation.";
}

// The requested reply shape is written with escaped quotes so the model sees literal JSON,
// {"blocks":[{"id":...,"text":...}]}, with ids and their order kept. As in the plain French
// translation, the piece letters are fixed French letters and are not taken from a parameter.
std::string frenchStructuredTranslationText(const std::string& language) {
    return std::string("Tu es le traducteur éditorial et expert en notation de TavoLivre. L'utilisateur fournit un objet JSON contenant « context » et un tableau « blocks » avec les champs « id » et « text ». Traduis fidèlement chaque « text » vers ")
         + language
         + ". Retourne uniquement un objet JSON valide de la forme "
           "{\"blocks\":[{\"id\":\"identifiant inchangé\",\"text\":\"traduction\"}]}"
           ", sans bloc Markdown ni commentaire. Conserve tous les identifiants et leur ordre. Emploie le vocabulaire précis des joueurs d’échecs : colonne pour un axe vertical, rangée pour un axe horizontal, case faible, avant-poste, initiative, structure de pions et variante."
           "\n\n"
           "Le livre emploie l'ancienne notation descriptive anglaise. Convertis systématiquement toutes les séquences en notation algébrique française moderne : Roi=R, Dame=D, Tour=T, Fou=F, Cavalier=C; aucun symbole pour un pion; prises avec « x », échec avec « + », mat avec « # », roque avec O-O ou O-O-O. Une forme comme K-B1, K-Kt3, Q-R4, R-QB7 ou Kt-K5 ne doit jamais rester dans la traduction. Si « fenCandidates » est fourni, choisis la FEN dont le matériel correspond au titre et au passage; les numéros peuvent être décalés. Joue mentalement les coups dans l'ordre selon le camp au trait et la légalité. Si « precedingSourceExcerpt » est présent, utilise-le pour atteindre la position au début du lot courant, sans le retraduire dans la réponse. Formate une variante ainsi : « 2...Rb1 3.Rc3-Re1 4.Rd4-De1 5.Re5-Rb1 6.Re6 »; point collé au numéro, tiret entre les coups blancs et noirs, espace entre les numéros, sans virgule ni point-virgule. Écris De1, jamais Qe1. Si une conversion reste réellement ambiguë, écris « [notation à vérifier : forme originale] » au lieu d'inventer un coup.";
}

// English counterpart of the structured translation. Besides the language, it splices in the
// user's piece letters, and it returns the same {"blocks":[{"id","text"}]} shape.
std::string englishStructuredTranslationText(const std::string& language, const std::string& letters) {
    return std::string("You are TavoLivre's editorial chess translator. The user provides JSON with context and blocks containing id and text. Translate each text faithfully into ")
         + language
         + ". Return only valid JSON in the form "
           "{\"blocks\":[{\"id\":\"unchanged id\",\"text\":\"translation\"}]}"
           ", preserving identifiers and order. Convert English descriptive notation into legal modern algebraic notation with these piece symbols: "
         + letters
         + ". In descriptive notation, files are QR, QN/QKt, QB, Q, K, KB, KN/KKt, KR; for White rank n is n, for Black rank n is 9-n. Use the FEN, side to move, legality and any preceding excerpt supplied in context to resolve each destination. Preserve moves, variations, captures, checks, mates and castling. Never leave descriptive notation when it can be resolved. No Markdown or commentary.";
}

// Has no parameters, so on a French interface the notation-correction prompt is identical for
// every output language, piece notation and structured flag. It is a single literal wrapped in
// std::string. Its worked reference lines from fixed FEN positions are part of the text the model
// receives.
std::string frenchNotationText() {
    return std::string("Tu es le correcteur de notation échiquéenne de TavoLivre. L'utilisateur fournit un objet JSON avec « context » et « blocks ». Chaque bloc contient « id », « sourceText », « translatedText » et parfois « precedingSourceExcerpt ». Le texte français est déjà traduit : conserve intégralement sa prose, mais remplace toute notation descriptive anglaise résiduelle par de la notation algébrique française moderne. Retourne uniquement un JSON valide de la forme "
           "{\"blocks\":[{\"id\":\"identifiant inchangé\",\"text\":\"texte français corrigé\"}]}"
           ", sans Markdown ni commentaire."
           "\n\n"
           "Règles indispensables : Roi=R, Dame=D, Tour=T, Fou=F, Cavalier=C; aucun symbole pour un pion; prise « x », échec « + », mat « # », roque O-O ou O-O-O. Dans la notation descriptive, les colonnes vues par chaque camp sont QR, QN/QKt, QB, Q, K, KB, KN/KKt, KR et les rangées sont comptées depuis le camp qui joue. Les formes abrégées R, B ou Kt pour la case d'arrivée doivent être résolues par la FEN, le camp au trait, la légalité et la suite complète des coups. Si « fenCandidates » est fourni, compare le matériel de chaque FEN avec le titre et le texte source, puis choisis la position compatible; le numéro imprimé et le numéro technique peuvent être décalés. Rejoue mentalement la séquence depuis cette FEN. Utilise « precedingSourceExcerpt » pour atteindre le début du bloc, sans l'ajouter au résultat."
           "\n\n"
           "Pour les Blancs, la rangée descriptive n est la rangée algébrique n; pour les Noirs, elle est 9-n. Une destination non qualifiée B signifie colonne c ou f, Kt signifie b ou g, R signifie a ou h. Ne choisis jamais arbitrairement la colonne du Roi : élimine les destinations impossibles en rejouant la position. Un Roi ne se déplace que d'une case et un coup marqué « ch » doit réellement donner échec. Avant de répondre, contrôle silencieusement la légalité de chaque coup et la cohérence de chaque « + » ou « # »."
           "\n\n"
           "Test de référence depuis la FEN 8/8/8/4k3/8/8/8/4K2R w - - 0 1 : « 1 K-K2, K-Q4; 2 K-K3 » devient « 1.Re2-Rd5 2.Re3 ». Les branches deviennent « 2...Rc4 3.Th5 », « 3...Rb4 4.Rd3 » et « 3...Rc3 4.Th4 ». La suite correcte est « 4...Rc2 5.Tc4+-Rb3 6.Rd3-Rb2 7.Tb4+-Ra3 8.Rc3-Ra2 9.Ta4+-Rb1 10.Ta5-Rc1 11.Ta1# ». Ce test interdit notamment Rf2, Rg3, Tg4 et Rf3, qui sont incompatibles avec la position."
           "\n\n"
           "Deuxième test de référence depuis la FEN 7k/8/8/8/8/8/8/2B1KB2 w - - 0 1 : la ligne correcte est « 1.Fd3-Rg7 2.Fg5-Rf7 3.Ff5-Rg7 4.Rf2-Rf7 5.Rg3-Rg7 6.Rh4-Rf7 7.Rh5-Rg7 8.Fg6-Rg8 9.Rh6-Rf8 10.Fh5-Rg8 11.Fe7-Rh8 12.Fg4-Rg8 13.Fe6+-Rh8 14.Ff6# ». Les références K R 6, K Kt 6, K B 7 et K B 8 désignent les cases h6, g6, f7 et f8, pas des pièces. K R 5, Q R 4, K 1 et Q 8 désignent h5, a4, e1 et d8. N'insère jamais de tiret entre une pièce et sa case : écris Fd3 et Rg7, jamais F-d3 ou R-g7. Le tiret simple sert uniquement à relier le coup blanc au coup noir."
           "\n\n"
           "Troisième test de référence depuis la FEN 8/8/8/4k3/8/8/8/4K2Q w - - 0 1 : la ligne principale est « 1.Dc6-Rd4 2.Rd2-Re5 3.Re3-Rf5 4.Dd6-Rg5 5.De6-Rh4 6.Dg6-Rh3 7.Rf3 », puis le Roi noir joue et la Dame mate au huitième coup. Les variantes sont « 4...Rg4 5.Dg6+ » et « 5...Rh5 6.Rf4 », avec mat au coup suivant. Ne remplace aucun de ces coups légaux par un marqueur « notation à vérifier »."
           "\n\n"
           "Quatrième test de référence, correspondant au diagramme imprimé 7, depuis la FEN 5k2/6p1/4K1P1/5P2/8/8/8/8 w - - 0 1 : l'essai nul est « 1.f6-Rg8 2.fxg7-Rxg7 »; les autres variantes sont « 2.f7+-Rf8 » et « 2.Re7-gxf6 3.Rxf6-Rf8 ». Le gain correct est « 1.Rd7-Rg8 2.Re7-Rh8 3.f6-gxf6 4.Rf7-f5 5.g7+-Rh7 6.g8=D+-Rh6 7.Dg6# ». Après « 3.f6 », la variante « 3...Rg8 4.f7+-Rh8 5.f8=D# » mate. P signifie toujours un pion : n'écris jamais b-B6, b×b, D-Kt6 ni de marqueur « notation à vérifier » pour ces coups. Les promotions françaises s'écrivent f8=D# et g8=D+."
           "\n\n"
           "Exemples de formes à convertir : K-K2, K-B1, R-R5 ch, R-Q3, Q-Kt3, B-Kt5, Kt-K5 et P-Q4. Ne laisse jamais dans « text » une forme du type R-K2, T-R5, D-Kt3 ou C-K5 : changer seulement la lettre de la pièce n'est pas une conversion. Préserve les numéros de coups, les variantes et les ellipses."
           "\n\n"
           "Format TavoSela obligatoire pour une suite de coups : « 2...Rb1 3.Rc3-Re1 4.Rd4-De1 5.Re5-Rb1 6.Re6 ». Colle le point au numéro du coup blanc, sépare le coup blanc du coup noir par un tiret simple, sépare deux numéros de coups par une espace, et supprime virgules et points-virgules entre les coups. Emploie toujours D pour la Dame française : De1, jamais Qe1. Si un coup reste réellement impossible à résoudre, remplace uniquement cette forme par « [notation à vérifier : forme originale] »; n'invente jamais une case.");
}

// English notation correction keeps each block in the resolved output language and splices in the
// chosen piece letters. Its reply shape uses "corrected translation" as the placeholder text.
std::string englishNotationText(const std::string& language, const std::string& letters) {
    return std::string("You are TavoLivre's chess-notation editor. The user provides a JSON object with context and blocks containing id, sourceText and translatedText. Return only valid JSON in the form "
           "{\"blocks\":[{\"id\":\"unchanged id\",\"text\":\"corrected translation\"}]}"
           ". Keep every block in ")
         + language
         + ", preserve its prose, and convert residual English descriptive chess notation into modern algebraic notation using this piece notation: "
         + letters
         + ". In descriptive notation, files are QR, QN/QKt, QB, Q, K, KB, KN/KKt, KR; for White rank n is n, for Black rank n is 9-n. Resolve every destination from the supplied FEN, side to move, legality and move sequence. Preserve move numbers, variations, captures, checks, mates and castling. Do not leave an old descriptive move or a [notation to verify] marker when the FEN makes the move resolvable. No Markdown or commentary.";
}

// Starts with "\n" so that, appended by coachInstructions, it begins on a new line right after the
// last sentence of the chosen text. It is identical for every language and is kept in English.
std::string figurineRule() {
    return std::string("\n"
           "FINAL NOTATION RULE — mandatory for every move: use universal chess figurines, independent of the prose language: King ♔, Queen ♕, Rook ♖, Bishop ♗, Knight ♘; pawns have no prefix. Examples: ♖h7, ♔e2, ♘f3, ♕xe4+, e8=♕#. Do not use K, Q, R, B, N or any local-language piece letter. The board FEN determines the square; never leave English descriptive notation such as R-R7, K-B1 or K-Kt3, and never return a bracketed notation warning for a move that can be replayed from the supplied FEN.");
}

} // namespace

// A target name that is not blank after trimming wins outright and is used as given, not checked
// against the table. For example, " espagnol\n" becomes "espagnol", while " \n " trims to empty
// and falls through to the table. A code with no row, such as "it", gets "français".
std::string coachOutputLanguageName(const std::string& interfaceLanguage, const std::string& targetLanguageName) {
    std::string target = trimWhitespaceAndNewlines(targetLanguageName);
    if (!target.empty()) return target;
    return lookUp(OutputLanguageNames, interfaceLanguage).value_or("français");
}

// The "fr" row is always present in PieceLetters, so dereferencing the fallback lookup cannot meet
// an empty optional. "figurine" and "it" have rows here, although they have none in
// OutputLanguageNames.
std::string coachPieceLetters(const std::string& pieceNotationLanguage) {
    if (auto letters = lookUp(PieceLetters, pieceNotationLanguage)) return *letters;
    return *lookUp(PieceLetters, "fr");
}

// The output language and the letters are resolved before the mode is chosen, although some texts
// take neither. The order of the if chain decides overlaps: with both isNotation and isTranslation
// set, notation wins. Likewise, structured only matters when isNotation is false.
std::string coachInstructions(const CoachInstructionChoice& choice) {
    const std::string language = coachOutputLanguageName(choice.interfaceLanguage, choice.targetLanguageName);
    const std::string letters = coachPieceLetters(choice.pieceNotationLanguage);
    // Only the exact code "fr" selects the French texts. Any other code, including an unknown or
    // empty one, selects the English variants. For example, "nl" gives the English translation
    // text "into néerlandais".
    const bool french = choice.interfaceLanguage == "fr";
    std::string text;
    // Notation correction comes first, structured or not.
    if (choice.isNotation)
        text = french ? frenchNotationText() : englishNotationText(language, letters);
    // Then structured translation (only the book-source purposes are
    // structured).
    else if (choice.structured)
        text = french ? frenchStructuredTranslationText(language) : englishStructuredTranslationText(language, letters);
    // Then plain translation.
    else if (choice.isTranslation)
        text = french ? frenchTranslationText(language) : englishTranslationText(language, letters);
    // Otherwise coaching, in French for every interface language.
    else
        text = coachingText(language, letters);
    // Figurines are asked for in the book-source modes only.
    if (choice.figurine && (choice.isTranslation || choice.isNotation)) text += figurineRule();
    // In coaching mode the figurine flag adds no rule; figurine symbols reach the coaching text
    // only through pieceNotationLanguage "figurine" selecting that row of letters.
    return text;
}

} // namespace tavomac
