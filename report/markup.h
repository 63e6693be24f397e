// A small writer of HTML and SVG: elements opened and closed in order, every
// attribute value and every text escaped on the way in.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fennowort {

/// `text` with &, <, > and " as character references, safe in a text or in
/// a double-quoted attribute value.
std::string escapeMarkup(std::string_view text);

/// One attribute: its value is escaped when written.
struct Attribute {
    std::string_view name;
    std::string value;
};

/// Builds a page as a string. Element names and attribute names are the
/// caller's constants; values and texts are escaped, so that a file name or
/// any other outside text can never end an element or an attribute. Raw
/// markup goes in only through raw(), for constants: line breaks, the style
/// sheet, the doctype.
class Markup {
public:
    using Attributes = std::initializer_list<Attribute>;

    /// <name a="v" ...>, to be ended by close().
    Markup& open(std::string_view name, Attributes attributes = {});
    /// The end tag of the innermost element still open.
    Markup& close();
    /// An HTML void element, <name a="v">, which has no end tag (meta, img).
    Markup& single(std::string_view name, Attributes attributes = {});
    /// An empty SVG element, <name a="v"/>.
    Markup& empty(std::string_view name, Attributes attributes = {});
    /// An element holding only `text`: open, text, close.
    Markup& element(std::string_view name, Attributes attributes, std::string_view text);
    Markup& element(std::string_view name, std::string_view text) { return element(name, {}, text); }
    /// `text`, escaped.
    Markup& text(std::string_view text);
    /// `markup` as it is: for the writer's constants only.
    Markup& raw(std::string_view markup);
    /// A line break between elements.
    Markup& line() { return raw("\n"); }

    /// The markup written so far; every element must be closed.
    std::string take();

private:
    void tag(std::string_view name, Attributes attributes);

    std::string out_;
    std::vector<std::string> open_;
};

}  // namespace fennowort
