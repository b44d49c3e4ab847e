/*
 * Cuts host text into a flat list of segments: text, tags, raw content and the islands of embedded
 * code. The cursor m_ runs over the host while island_ runs over the regions; both only move
 * forward, so the island offsets have to be ascending. At each position Scan first places the
 * islands that are due, then tries a template tag, the unformatted-content delimiter and "<", and
 * takes anything else as text up to the next stop. Tag segments hold views of the host, which must
 * outlive the list.
 */
#include "format/html/tokenizer.h"

#include <algorithm>

#include "format/html/element_sets.h"
#include "format/html/tags.h"
#include "format/tplblocks/template_blocks.h"

namespace phpq::format::html {

namespace {

constexpr bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

void AppendPlainText(std::vector<HtmlSegment>* segments, std::string_view bytes) {
  HtmlSegment& s = segments->emplace_back();
  s.Kind = HtmlTokenKind::kText;
  s.Raw = bytes;
}

class Tokenizer {
 public:
  Tokenizer(std::string_view host, FormatSettings& settings,
            const tplblocks::ClassifierSet& classifier, std::span<const php::CodeRegion> regions,
            std::span<const int64_t> offsets, std::vector<HtmlSegment>* segments)
      : host_(host),
        n_(static_cast<int64_t>(host.size())),
        no_format_(RawContentTags(settings)),
        delimiter_(UnformattedContentDelimiter(settings)),
        classifier_(classifier),
        regions_(regions),
        offsets_(offsets),
        count_(std::min(regions.size(), offsets.size())),
        segments_(segments),
        plain_(count_ == 0) {}

  bool Run() {
    // The result is kept while islands are still added, so a failed scan leaves them in the list
    // too.
    const bool ok = Scan();
    // Islands at or before the end of the host follow the last segment;
    // later ones have no place and are dropped.
    while (island_ < count_ && offsets_[island_] <= n_) AppendIsland();
    return ok;
  }

 private:
  bool Scan() {
    while (m_ < n_) {
      while (island_ < count_ && offsets_[island_] <= m_) AppendIsland();
      // The end must lie beyond m_, or the loop would stay at the same place.
      if (const tplblocks::TemplateTagSpan t = tplblocks::TemplateTagAt(host_, m_, classifier_);
          t.found && t.end > m_) {
        // Islands inside the tag (a PHP echo in a template expression) stay
        // where they stand: moved behind it, their output would change.
        AppendTextAroundIslands(m_, t.end);
        m_ = t.end;
        continue;
      }
      if (!delimiter_.empty() && host_.substr(m_).starts_with(delimiter_)) {
        // Both delimiters and everything between them become text, with no tag recognized inside;
        // without a second delimiter that holds for the rest of the host.
        const size_t next = host_.find(delimiter_, m_ + delimiter_.size());
        if (next == std::string_view::npos) {
          AppendTextAroundIslands(m_, n_);
          return true;
        }
        const int64_t end = static_cast<int64_t>(next + delimiter_.size());
        AppendTextAroundIslands(m_, end);
        m_ = end;
        continue;
      }
      if (host_[m_] == '<') {
        bool stop = false;
        if (!AtAngle(&stop)) return false;
        if (stop) return true;
        continue;
      }
      const int64_t stop = NextStop();
      if (stop <= 0) {
        AppendText(m_, n_);
        return true;
      }
      AppendText(m_, m_ + stop);
      m_ += stop;
    }
    return true;
  }

  // The smallest distance above 0 to the next "<", template construct,
  // delimiter or island; 0 when there is none.
  int64_t NextStop() const {
    int64_t best = 0;
    auto offer = [&best](int64_t d) {
      // Zero can stand for "none" because Scan has already tried the constructs at m_ itself.
      // Offers of 7, 3 and -2 give 3.
      if (d > 0 && (best == 0 || d < best)) best = d;
    };
    const size_t lt = host_.find('<', m_);
    if (lt != std::string_view::npos) offer(static_cast<int64_t>(lt) - m_);
    const int64_t tpl = tplblocks::NextTemplateTagStart(host_.substr(m_), classifier_);
    if (tpl > 0) offer(tpl);
    if (!delimiter_.empty()) {
      const size_t d = host_.find(delimiter_, m_ + 1);
      if (d != std::string_view::npos) offer(static_cast<int64_t>(d) - m_);
    }
    if (island_ < count_) offer(offsets_[island_] - m_);
    return best;
  }

  // At a "<": a PHP-looking piece, or a tag. False on a tag without end.
  bool AtAngle(bool* stop) {
    if (m_ + 1 < n_ && host_[m_ + 1] == '?') {
      const PhpBlockEnd block = SkipPhpBlock(host_, m_);
      if (block.found && block.end >= 0) {
        // A complete PHP block left in the host is kept as text, so a ">" or quote in it is not
        // taken for markup.
        AppendText(m_, block.end + 1);
        m_ = block.end + 1;
      } else if (block.found) {
        AppendText(m_, n_);
        *stop = true;
      } else {
        // Only text up to the next "<" or island: an island inside it
        // stays where it stood.
        const size_t lt = host_.find('<', m_ + 1);
        int64_t end = lt == std::string_view::npos ? n_ : static_cast<int64_t>(lt);
        // Scan has placed all islands up to m_, so the next offset is greater and the cursor still
        // advances.
        if (island_ < count_ && offsets_[island_] < end) end = offsets_[island_];
        AppendText(m_, end);
        m_ = end;
        if (m_ >= n_) *stop = true;
      }
      return true;
    }
    const int64_t e = FindTagEnd(host_, m_);
    if (e < 0) return false;
    HtmlSegment tag = Classify(m_, e);
    // An island at e stands just before the ">" and belongs to the tag; one at e + 1 is left for
    // the next round.
    if (island_ < count_ && offsets_[island_] > m_ && offsets_[island_] <= e) {
      const size_t first = island_;
      while (island_ < count_ && offsets_[island_] <= e) ++island_;
      // SegmentTextWithIslands subtracts this from each island's HostOffset to find its place in
      // the tag.
      tag.Offset = m_;
      tag.Islands = regions_.subspan(first, island_ - first);
      // Its content is still raw text: scanned as markup, the "<" of a
      // script or the text of a textarea would be re-laid out as tags.
    }
    const bool raw_content =
        tag.Kind == HtmlTokenKind::kStartTag && !tag.SelfClosing && no_format_.Contains(tag.Name);
    // The name is copied before the tag is moved into the list, since the search for the end tag
    // still needs it.
    std::string name = raw_content ? tag.Name : std::string();
    segments_->push_back(std::move(tag));
    m_ = e + 1;
    if (!raw_content) return true;
    const int64_t c = FindClosingTag(host_, m_, name);
    if (c < 0) {
      if (plain_ && m_ >= n_) {
        *stop = true;
        return true;
      }
      AppendContent(n_);
      m_ = n_;
      *stop = true;
      return true;
    }
    AppendContent(c);
    // The content is already in the list if the end tag turns out to have no end and the scan
    // fails.
    const int64_t d = FindTagEnd(host_, c);
    if (d < 0) return false;
    segments_->push_back(Classify(c, d));
    m_ = d + 1;
    return true;
  }

  // Raw content from m_ to end, cut at the islands inside it.
  void AppendContent(int64_t end) {
    // The member m_ is left alone here; the caller sets it afterwards.
    int64_t pos = m_;
    // An island right at the end is included, unlike in AppendTextAroundIslands: the caller next
    // adds the end tag, and the island would otherwise land behind it.
    while (island_ < count_ && offsets_[island_] <= end) {
      const int64_t at = std::max(offsets_[island_], pos);
      if (at > pos) AppendPlainText(segments_, host_.substr(pos, at - pos));
      AppendIsland();
      pos = at;
    }
    if (pos >= end) return;
    // Only a host without islands gets its leading blanks as a segment of their own: "  x" gives "
    // " and "x" here, but one segment below.
    if (plain_) {
      AppendTextSegments(segments_, host_.substr(pos, end - pos));
    } else {
      AppendPlainText(segments_, host_.substr(pos, end - pos));
    }
  }

  // Text from start to end with the islands inside it at their places.
  void AppendTextAroundIslands(int64_t start, int64_t end) {
    int64_t pos = start;
    // An island at end itself is left to Scan, which places it at the start of its next round.
    while (island_ < count_ && offsets_[island_] < end) {
      const int64_t at = std::max(offsets_[island_], pos);
      if (at > pos) AppendText(pos, at);
      AppendIsland();
      pos = at;
    }
    if (pos < end) AppendText(pos, end);
  }

  HtmlSegment Classify(int64_t start, int64_t end) {
    // Needs a start no smaller than that of the previous call, because the count runs from there.
    line_ += std::count(host_.begin() + counted_to_, host_.begin() + start, '\n');
    counted_to_ = start;
    return ClassifyTag(host_.substr(start, end + 1 - start), line_, classifier_);
  }

  void AppendText(int64_t start, int64_t end) {
    AppendTextSegments(segments_, host_.substr(start, end - start));
  }

  void AppendIsland() {
    // Callers check island_ against count_ first. Each call uses up one region, so none is placed
    // twice.
    const php::CodeRegion& r = regions_[island_++];
    HtmlSegment& s = segments_->emplace_back();
    s.Kind = HtmlTokenKind::kPhpIsland;
    s.Raw = r.Text;
    s.Language = r.Language;
    s.HostOffset = r.HostOffset;
    s.PreDelta = r.PreDelta;
    s.NetDelta = r.NetDelta;
    s.BaseLevel = r.BaseLevel;
  }

  const std::string_view host_;
  const int64_t n_;
  const NameSet& no_format_;
  const std::string_view delimiter_;
  const tplblocks::ClassifierSet& classifier_;
  const std::span<const php::CodeRegion> regions_;
  const std::span<const int64_t> offsets_;
  // The shorter of the two lists, so a region without an offset is not read. It is declared before
  // plain_, whose initial value depends on it.
  const size_t count_;
  std::vector<HtmlSegment>* const segments_;
  const bool plain_;
  int64_t m_ = 0;
  // The next region to place; those before it are already in the list, as segments or inside a
  // tag.
  size_t island_ = 0;
  // Lines are counted on from the last tag, so each byte is counted once.
  int64_t counted_to_ = 0;
  int64_t line_ = 1;
};

}  // namespace

bool TokenizeHtml(std::string_view host, FormatSettings& settings,
                  const tplblocks::ClassifierSet& classifier,
                  std::span<const php::CodeRegion> regions, std::span<const int64_t> host_offsets,
                  std::vector<HtmlSegment>* segments) {
  if (regions.empty()) return TokenizeHtmlPlain(host, settings, classifier, segments);
  return Tokenizer(host, settings, classifier, regions, host_offsets, segments).Run();
}

bool TokenizeHtmlPlain(std::string_view host, FormatSettings& settings,
                       const tplblocks::ClassifierSet& classifier,
                       std::vector<HtmlSegment>* segments) {
  return Tokenizer(host, settings, classifier, {}, {}, segments).Run();
}

// Line breaks are not blanks here: " \t\n x" splits into " \t" and "\n x".
LeadingBlanks SplitLeadingBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlankByte(text[i])) ++i;
  return {text.substr(0, i), text.substr(i)};
}

void AppendTextSegments(std::vector<HtmlSegment>* segments, std::string_view bytes) {
  const LeadingBlanks parts = SplitLeadingBlanks(bytes);
  if (!parts.blanks.empty()) AppendPlainText(segments, parts.blanks);
  // Added even when empty, so a text of blanks alone gives two segments, the second one empty.
  AppendPlainText(segments, parts.rest);
}

}  // namespace phpq::format::html
