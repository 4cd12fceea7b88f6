// Helpers of the documents tests: writing trees to bytes, reading fixtures.
#pragma once

#include "documents/xml/CxmlDocument.h"
#include "documents/xml/CxmlFormatter.h"

#include <string>
#include <string_view>

std::string WriteDocumentBytes(const zp::CxmlDocument& document, zp::CxmlEncoding encoding);
std::string WriteElementBytes(const zp::CxmlElement& element, zp::CxmlEncoding encoding);
// UTF-16LE bytes of a text whose characters are all below U+0100.
std::string Utf16Bytes(std::string_view latin1);
std::string Utf16Bytes(std::u16string_view text);
// Written bytes as UTF-8 text, for readable comparisons.
std::string AsUtf8(const std::string& bytes, zp::CxmlEncoding encoding);
std::string ReadFileBytes(const std::string& path);
std::string TestDataPath(const std::string& name);
