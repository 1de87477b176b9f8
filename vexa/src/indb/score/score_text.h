/*
 * score_text.h - the program text of a score translation: appends to a
 * QVString that remember a failure, and names written so that no text
 * from outside can be more than one name.
 */
#ifndef VEXA_INDB_SCORE_TEXT_H
#define VEXA_INDB_SCORE_TEXT_H

#include <string>

#include <qvkernel/kernel/qvstring.h>

#include "core/base.h"

namespace score {

// A new string of the instance pool (text may be null); null after
// reporting 0x803fc002.
QVString *newString(VEXA_INT *v, const QVChar *text, int64_t len);
std::string utf8Text(const QVString *s);

// True for one double-quoted name whose inner quotes are all doubled.
bool wellQuoted(const QVChar *t, int64_t n);
// The name a text stands for: the inside of a well-formed quoted name
// with its quotes made single, else the text itself.
std::u32string rawName(const QVString *s);

class ProgramText {
  public:
    explicit ProgramText(QVString *s) : s_(s) {}
    void add(const char *ascii);
    void add(const QVString *text);
    // A plain name or a well-formed quoted name as it is; anything else
    // quoted with its quotes doubled.
    void name(const QVString *n);
    void name(const std::u32string &raw);
    void quoted(const QVChar *t, int64_t n);
    bool ok() const { return s_ != nullptr && !failed_; }

  private:
    void append(const QVChar *t, int64_t n);
    QVString *s_;
    bool failed_ = false;
};

} // namespace score

#endif
