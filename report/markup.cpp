/*
 * Appends tags and escaped text to one string and keeps the names of the open elements on a stack,
 * so that close() needs no name. tag() writes a start tag without its end, which open(), single()
 * and empty() add in their own way; of these only open() pushes a name.
 */
#include "report/markup.h"

#include <cassert>
#include <utility>

namespace fennowort {

std::string escapeMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void Markup::tag(std::string_view name, Attributes attributes)
{
    out_ += '<';
    out_ += name;
    for (const Attribute& a : attributes) {
        out_ += ' ';
        out_ += a.name;
        out_ += "=\"";
        out_ += escapeMarkup(a.value);
        out_ += '"';
    }
}

Markup& Markup::open(std::string_view name, Attributes attributes)
{
    tag(name, attributes);
    out_ += '>';
    open_.emplace_back(name);
    return *this;
}

Markup& Markup::close()
{
    // The caller must have an element open: back() and pop_back() on an empty vector are
    // undefined, and the assert is gone under NDEBUG.
    assert(!open_.empty());
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    open_.pop_back();
    return *this;
}

Markup& Markup::single(std::string_view name, Attributes attributes)
{
    tag(name, attributes);
    out_ += '>';
    return *this;
}

Markup& Markup::empty(std::string_view name, Attributes attributes)
{
    tag(name, attributes);
    out_ += "/>";
    return *this;
}

Markup& Markup::element(std::string_view name, Attributes attributes, std::string_view text)
{
    return open(name, attributes).text(text).close();
}

Markup& Markup::text(std::string_view text)
{
    out_ += escapeMarkup(text);
    return *this;
}

Markup& Markup::raw(std::string_view markup)
{
    out_ += markup;
    return *this;
}

std::string Markup::take()
{
    assert(open_.empty());
    std::string out = std::move(out_);
    // A moved-from string holds unspecified content, so this clear is what lets the writer start
    // another page.
    out_.clear();
    open_.clear();
    return out;
}

}  // namespace fennowort
