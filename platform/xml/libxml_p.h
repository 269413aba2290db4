// SPDX-License-Identifier: MIT
// What the document and the stream reader share about driving libxml2: one set-up per process,
// the parse options and the first error of a parse. Not part of the layer's interface.
#pragma once

#include <cstddef>
#include <string_view>

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "platform/xml/document.h"

namespace plat::xml::internal {

// Sets the parser up once per process, with a loader that refuses every external resource.
void initialise();

// No network, no CDATA nodes, no messages on stderr; entities stay references (their expansion
// bounded by the parser's limits), external DTDs and entities unloaded. With `utf8` the parse
// ignores the declared encoding.
int parseOptions(bool utf8);

// Records `error` in `result` when it is the first error of the parse (warnings are ignored).
void keepError(LoadResult& result, const xmlError* error);

// The most text the entity references of a document of `documentBytes` bytes may expand to, in
// bytes: a small multiple of its size, with room for the small documents whose few entities are
// all they hold. No real document comes near it; a document whose references expand beyond it is
// refused as ill-formed before the expansion takes the machine's memory and time.
std::size_t expansionBudget(std::size_t documentBytes);
// What one reference to `entity` costs against that budget: its replacement text, and a byte for
// the reference itself, so that references to empty entities are bounded too.
std::size_t expansionCost(const xmlEntity* entity);
// The message of the refusal.
inline constexpr const char* kExpansionRefused = "entity references expand beyond the document's limit";

// The most attributes an element may have, with those an attribute list declares with a
// default. No real element comes near it; the parser's check for repeated names costs the
// square of an element's attributes, so a document beyond it is refused as ill-formed before
// it is parsed.
inline constexpr std::size_t kMaxAttributes = 1000;
// Whether an element of the document `bytes` would have more attributes than kMaxAttributes,
// its entities' text included; if so, `result` says so, with the line and column where the
// element or declaration begins. The bytes are read as ASCII, and when the parser decodes them
// itself (`utf8` false) as the encoding they declare as well.
bool tooManyAttributes(std::string_view bytes, bool utf8, LoadResult& result);
inline constexpr const char* kTooManyAttributes = "an element has more attributes than allowed";

} // namespace plat::xml::internal
