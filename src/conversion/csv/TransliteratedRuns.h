#pragma once

// The runs of field text that RecordReader::RecordParser hands on, transliterated when the reading
// asks for it (ReadingPlan::transliteration): a run never splits a character, so each is
// transliterated alone, and the reading's quotes and delimiters have been found before it, so a
// curly quote that becomes a straight one is text.

#include "conversion/text/Transliteration.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright::RecordReader {

class TransliteratedRuns
{
public:
    // transliteration may be null: nothing is transliterated.
    explicit TransliteratedRuns(const Transliteration* transliteration)
        : m_transliteration(transliteration)
    {
    }

    bool active() const { return m_transliteration != nullptr; }
    // The characters changed so far.
    std::uint64_t changed() const { return m_changed; }

    // run transliterated: itself when it keeps, else a text held until the next call (empty when
    // all it held was dropped, such as a zero-width space).
    std::string_view transliterate(std::string_view run)
    {
        if (m_transliteration->keeps(run))
            return run;
        m_run.clear();
        m_changed += m_transliteration->transliterate(run, m_run);
        return m_run;
    }

    // A handler of the parser's calls that hands handler each run transliterated.
    template <class Handler> struct Handing
    {
        TransliteratedRuns& runs;
        Handler& handler;

        void text(std::string_view run)
        {
            if (const std::string_view changed = runs.transliterate(run); !changed.empty())
                handler.text(changed);
        }
        void endField() { handler.endField(); }
        void endRecord(bool lastField, bool finalRow) { handler.endRecord(lastField, finalRow); }
    };

    // Calls parse with handler, or, when active, with a Handing that hands it the runs.
    template <class Handler, class Parse> auto handTo(Handler& handler, Parse&& parse)
    {
        if (active()) [[unlikely]] {
            Handing<Handler> transliterating{*this, handler};
            return parse(transliterating);
        }
        return parse(handler);
    }

private:
    const Transliteration* m_transliteration;
    std::uint64_t m_changed = 0;
    std::string m_run;
};

} // namespace padwright::RecordReader
