// CdnDataRejectedNotifier: published by a kernel part that refuses a value or
// a name a widget sent (type 1000002, sub-type 0). The model is left
// unchanged; subscribers show the message. Built on the stack, filled with
// one of the setters, published and destroyed.
#pragma once

#include "framework/CdnDataControl.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace kernel_base {

class CdnDataRejectedNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kDataRejectedNotifierType;

  explicit CdnDataRejectedNotifier(const CdnDataControl& record);
  ~CdnDataRejectedNotifier() override;

  std::int32_t GetRecordSubId() const { return m_recordSubId; }
  std::int32_t GetItemId() const { return m_itemId; }
  std::int32_t GetParameter() const { return m_parameter; }
  // Empty until a setter fills it from the message table.
  const CdnString& GetMessage() const { return m_message; }
  bool GetFlag() const { return m_flag; }
  void SetFlag(bool flag) { m_flag = flag; }

  // "%s must be an integer greater or equal to %d." (message 1000000)
  void SetMinIntMessage(const CdnString& label, int minimum);
  // "%s must be greater than %g." (1000001)
  void SetAboveMessage(const CdnString& label, double bound);
  // "%s must be less than %g." (1000003)
  void SetBelowMessage(const CdnString& label, double bound);
  // "%s must be an integer between %d and %d." (1000004)
  void SetIntRangeMessage(const CdnString& label, int minimum, int maximum);
  // "%s must be between %g and %g." (1000005)
  void SetRangeMessage(const CdnString& label, double minimum, double maximum);
  // "%s is a reserved keyword." (1000017)
  void SetReservedMessage(const CdnString& name);

private:
  std::int32_t m_recordSubId;
  std::int32_t m_itemId;
  std::int32_t m_parameter;
  CdnString m_message;
  bool m_flag = false;
};

}  // namespace kernel_base
}  // namespace zp
