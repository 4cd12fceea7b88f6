/*
 * Makes the notice for a refused value or name. The constructor copies the identifying numbers out
 * of the widget's record, and a setter then fetches a format from the message table and fills in
 * the label and bounds. Each setter replaces the whole message, so the last one called decides the
 * text.
 */
#include "kernel/base/CdnDataRejectedNotifier.h"

#include "catalog/generated/CatalogIds.h"
#include "framework/CdnMessageServer.h"

namespace zp {
inline namespace kernel_base {

namespace {
CdnString RejectedText(std::int32_t id) { return CdnMessageServer::Instance().GetMessage(id); }
}  // namespace

CdnDataRejectedNotifier::CdnDataRejectedNotifier(const CdnDataControl& record)
    : CdnNotifier(kType, 0),
      m_recordSubId(record.GetIndex()),
      m_itemId(record.GetCommandId()),
      m_parameter(record.GetParameter()) {}

CdnDataRejectedNotifier::~CdnDataRejectedNotifier() = default;

// The arguments must agree in order and type with the placeholders of the table's format, here a
// text and an integer, so a changed format needs its setter changed too.
void CdnDataRejectedNotifier::SetMinIntMessage(const CdnString& label, int minimum) {
  m_message.Format(RejectedText(kMsgMinIntFormat), label, minimum);
}

void CdnDataRejectedNotifier::SetAboveMessage(const CdnString& label, double bound) {
  m_message.Format(RejectedText(kMsgAboveFormat), label, bound);
}

void CdnDataRejectedNotifier::SetBelowMessage(const CdnString& label, double bound) {
  m_message.Format(RejectedText(kMsgBelowFormat), label, bound);
}

void CdnDataRejectedNotifier::SetIntRangeMessage(const CdnString& label, int minimum, int maximum) {
  m_message.Format(RejectedText(kMsgIntRangeFormat), label, minimum, maximum);
}

void CdnDataRejectedNotifier::SetRangeMessage(const CdnString& label, double minimum, double maximum) {
  m_message.Format(RejectedText(kMsgRangeFormat), label, minimum, maximum);
}

void CdnDataRejectedNotifier::SetReservedMessage(const CdnString& name) {
  m_message.Format(RejectedText(kMsgReservedKeywordFormat), name);
}

}  // namespace kernel_base
}  // namespace zp
