/*
 * Wraps the platform prompt interface for the archive component. The shared texts are built once,
 * on first use. The message box maps a numeric kind to an icon and caption, and narrows the
 * requested buttons to one supported set. The text queries edit a copy, which is cut to 511
 * characters and stored only when accepted.
 */
#include "storage/archive/ArchiverDialogs.h"

namespace tavro {
namespace {

// At most limit UTF-8 characters.
std::string firstChars(const std::string& s, std::size_t limit)
{
    // Counts lead bytes only, and cuts just before the character after the limit begins: "aéb"
    // with limit 2 gives "aé".
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == limit) return s.substr(0, i);
    return s;
}

bool query(bool password, const std::string& caption, const std::string& prompt, std::string& value)
{
    // Editing a copy leaves value untouched when the prompt is cancelled.
    std::string edited = value;
    const bool ok = password ? prompts().passwordQuery(caption, prompt, edited)
                             : prompts().inputQuery(caption, prompt, edited);
    if (ok) value = firstChars(edited, 511);
    return ok;
}

}  // namespace

TDialogTexts& DialogTexts()
{
    // Constructed on the first call, then shared by every caller.
    static TDialogTexts texts;
    return texts;
}

unsigned MessageBoxButtons(unsigned requested)
{
    const auto has = [requested](unsigned set) { return (requested & set) == set; };
    // Order decides the result. OK, Cancel and Retry together yield Cancel and Retry, because that
    // rule comes before OK and Cancel.
    for (unsigned set : {unsigned(mbAbort | mbRetry | mbIgnore), unsigned(mbYes | mbNo | mbCancel),
                         unsigned(mbYes | mbNo), unsigned(mbCancel | mbRetry), unsigned(mbOK | mbCancel)})
        if (has(set)) return set;
    return mbOK;
}

DialogResult ShowArchiverMessage(const std::string& text, int kind, unsigned buttons)
{
    const TDialogTexts& t = DialogTexts();
    MessageKind k = MessageKind::Information;
    std::string caption = t.Information;
    // Kind 2 and any unlisted kind keep the information icon and caption.
    switch (kind) {
    case 0: k = MessageKind::Warning; caption = t.Warning; break;
    case 1: k = MessageKind::Error; caption = t.Error; break;
    case 3: k = MessageKind::Confirmation; caption = t.Confirmation; break;
    default: break;
    }
    return prompts().message(text, caption, k, MessageBoxButtons(buttons));
}

bool ShowInputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return query(false, caption, prompt, value);
}

bool ShowPasswordQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return query(true, caption, prompt, value);
}

DialogResult ShowOverwriteDialog(const std::string& name1, const std::string& name2, std::int64_t size1,
                                 std::int64_t size2, double date1, double date2)
{
    return prompts().confirmOverwrite(name1, name2, size1, size2, date1, date2);
}

DialogResult ShowContinueDialog(const std::string& errorText, const std::string& fileName, std::int64_t size,
                                double date)
{
    return prompts().continueAfterError(errorText, fileName, size, date);
}

}  // namespace tavro
