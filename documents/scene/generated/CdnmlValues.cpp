// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlValues.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlStringValue::CdnmlStringValue() : CxmlElement(kTag, true) {}

void CdnmlStringValue::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteStringAttribute(u"v", m_value);
}

CdnmlRealValue::CdnmlRealValue() : CxmlElement(kTag, true) {}

void CdnmlRealValue::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteDoubleAttribute(u"v", m_value, 0);
}

CdnmlIntegerValue::CdnmlIntegerValue() : CxmlElement(kTag, true) {}

void CdnmlIntegerValue::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteUnsignedAttribute(u"v", static_cast<std::uint32_t>(m_value));
}

CdnmlBooleanValue::CdnmlBooleanValue() : CxmlElement(kTag, true) {}

void CdnmlBooleanValue::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteBoolAttribute(u"v", m_value);
}

CdnmlColorValue::CdnmlColorValue() : CxmlElement(kTag, true) {}

void CdnmlColorValue::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteUnsignedAttribute(u"r", m_red);
  formatter.WriteUnsignedAttribute(u"g", m_green);
  formatter.WriteUnsignedAttribute(u"b", m_blue);
}

CdnmlBinaryObject::CdnmlBinaryObject() : CxmlElement(kTag, true) {}

void CdnmlBinaryObject::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteIntAttribute(u"s", m_size);
}

}  // namespace documents
}  // namespace zp
