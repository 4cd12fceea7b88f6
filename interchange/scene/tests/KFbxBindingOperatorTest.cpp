// Binding operators: parameter resolution through entries, the routine table
// and the routines; environment and swatch scene objects.

#include "interchange/base/documents/KFbxBindingOperator.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSwatchScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A computed value, released with the test.
struct KitComputed {
  // Whether the call succeeded. It says nothing certain about value: a call can fail and still
  // hand out a value that has to be freed.
  bool ok = false;
  // Type code written together with value. The destructor gives it to KFbxFreeValue, so the two
  // must come from the same call.
  int code = 0;
  void* value = nullptr;
  // Skips the release when no value was produced. A copy of this struct would free the same value
  // twice, which is why the helpers take it by reference.
  ~KitComputed() {
    if (value) KFbxFreeValue(code, value);
  }
  // Reads the memory as T without looking at code or at null, so value must be set and T must fit
  // the code, such as float for eKFbxFloat.
  template <typename T> T As() const { return *static_cast<const T*>(value); }
};

// Fixture for the operator tests. Operators are added to one implementation, their entries name
// where each parameter comes from, and a plain host object carries the properties they read.
class KitBindingTest : public KitSceneTest {
protected:
  // The base fixture is set up before mManager is used. A failed assertion here keeps the test
  // body from running, so tests use both pointers unchecked.
  void SetUp() override {
    KitSceneTest::SetUp();
    implementation = KFbxImplementation::Create(mManager, "impl");
    host = KFbxObject::Create(mManager, "host");
    ASSERT_NE(implementation, nullptr);
    ASSERT_NE(host, nullptr);
  }

  // The target is the name under which another operator's KFbxOperatorEntry refers to this one.
  // The function selects the routine; an unknown function still yields an operator, which then
  // fails to compute.
  KFbxBindingOperator* Operator(const char* target, const char* function) {
    return implementation->AddNewBindingOperator(target, function);
  }
  // Ties a parameter that the routine asks for by name to its source. What source means depends on
  // kind: a property name for KFbxPropertyEntry, the name of a constant for KFbxConstantEntry, the
  // target of another operator for KFbxOperatorEntry.
  static void Bind(KFbxBindingOperator* op, const char* parameter, const char* kind, const char* source) {
    KFbxBindingTableEntry* entry = op->AppendEntry();
    ASSERT_NE(entry, nullptr);
    entry->SetDestination(parameter);
    entry->SetSource(source);
    entry->SetEntryType(true, kind);
  }
  // A dynamic property of the host holding the value.
  KFbxProperty HostProperty(const char* name, EKFbxBuiltInDataType type, const void* value, int code) {
    KFbxProperty property = KFbxProperty::CreateOnObject(host, KFbxGetBuiltInDataType(type), name);
    EXPECT_TRUE(property.IsValid());
    // With a null value the property is only created. Tests use this where the type alone or a
    // connection matters.
    if (value) EXPECT_TRUE(property.SetValue(value, code));
    return property;
  }
  // Passes the address of its own parameter, which is good only for the duration of the call.
  KFbxProperty HostFloat(const char* name, float value) { return HostProperty(name, eDTFloat, &value, eKFbxFloat); }
  KFbxProperty HostInt(const char* name, int32_t value) { return HostProperty(name, eDTInteger, &value, eKFbxInteger); }
  // Use a holder that owns no value yet, because the pointer it holds is handed over to be filled
  // in.
  static void Compute(const KFbxBindingOperator* op, const KFbxObject* object, KitComputed& out) {
    out.ok = op->ComputeValue(object, &out.code, &out.value);
  }
  // ComputeInverse takes value before code, the reverse of ComputeValue. The routine decides what
  // index means, and writeBack asks for the solution to be stored in the bound properties as well.
  static void Inverse(const KFbxBindingOperator* op, KFbxObject* object, const void* wanted, KitComputed& out,
                      int index = 0, bool writeBack = true) {
    out.ok = op->ComputeInverse(object, wanted, &out.value, &out.code, writeBack, index);
  }

  // Besides the operators it supplies the constants object that KFbxConstantEntry sources are
  // looked up in.
  KFbxImplementation* implementation = nullptr;
  KFbxObject* host = nullptr;
};

// ---- operators ----

TEST_F(KitBindingTest, AddOpSumsTwoFloatsAndKeepsItsRoutine) {
  HostFloat("A", 1.5f);
  HostFloat("B", 2.0f);
  KFbxBindingOperator* op = Operator("sum", "AddOp");
  Bind(op, "X", "KFbxPropertyEntry", "A");
  Bind(op, "Y", "KFbxPropertyEntry", "B");
  {
    KitComputed sum;
    Compute(op, host, sum);
    ASSERT_TRUE(sum.ok);
    EXPECT_EQ(sum.code, eKFbxFloat);
    EXPECT_EQ(sum.As<float>(), 3.5f);
  }
  // The routine is settled by now and stays with the operator. After the rename the result is
  // still 1.5 + 2.0 = 3.5 and not the product 3.0.
  const KString renamed("MultiplyOp");
  op->FunctionName.SetValue(&renamed, eKFbxString);
  KitComputed again;
  Compute(op, host, again);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.As<float>(), 3.5f);

  // A null object fails and leaves value null, so this holder can go on to the next failing call.
  KitComputed nothing;
  EXPECT_FALSE(op->ComputeValue(nullptr, &nothing.code, &nothing.value));
  EXPECT_EQ(nothing.value, nullptr);
  // The name is missing from the routine table: creation works, but computing fails and the
  // operator remains unbound.
  KFbxBindingOperator* unknown = Operator("u", "NoSuchRoutine");
  Compute(unknown, host, nothing);
  EXPECT_FALSE(nothing.ok);
  EXPECT_FALSE(unknown->IsBound());
}

TEST_F(KitBindingTest, TypedParametersConvertOrKeepThePreset) {
  // This operator is not computed in the test. It serves as a holder of entries for the Resolve
  // calls, which can be made directly.
  KFbxBindingOperator* op = Operator("conv", "AssignOp");
  const KFbxDistance inch(2.54f, KFbxUnitScale{1.0, 1.0});
  HostProperty("Dist", eDTDistance, &inch, eKFbxDistance);
  for (const char* name : {"WordTrue", "WordCapital", "WordOne"}) {
    // WordTrue holds "true", WordOne holds "1", and the remaining WordCapital falls through to
    // "True".
    const KString text(std::strcmp(name, "WordTrue") == 0 ? "true" : std::strcmp(name, "WordOne") == 0 ? "1" : "True");
    HostProperty(name, eDTKString, &text, eKFbxString);
    Bind(op, name, "KFbxPropertyEntry", name);
  }
  KFbxByteBlock blob(4);
  HostProperty("Bytes", eDTBlob, &blob, eKFbxBlob);
  const double vector[3] = {1.0, 2.0, 3.0};
  HostProperty("Vec", eDTVector, vector, eKFbxVector);
  HostProperty("Ref", eDTReference, nullptr, 0);
  Bind(op, "d", "KFbxPropertyEntry", "Dist");
  Bind(op, "b", "KFbxPropertyEntry", "Bytes");
  Bind(op, "v", "KFbxPropertyEntry", "Vec");
  Bind(op, "r", "KFbxPropertyEntry", "Ref");

  // A distance bound to a float parameter arrives in inches: 2.54 in the unit of scale 1.0, the
  // centimetre, gives 1.0.
  float inches = 0.0f;
  EXPECT_TRUE(op->ResolveFloatParameter(host, "d", &inches));
  EXPECT_FLOAT_EQ(inches, 1.0f);

  struct BoolCase {
    const char* parameter;
    bool expected;
  };
  // Of the three words only the lower-case "true" reads as true. The other two read as false, yet
  // their calls succeed as well.
  for (const BoolCase& c : {BoolCase{"WordTrue", true}, BoolCase{"WordCapital", false}, BoolCase{"WordOne", false}}) {
    SCOPED_TRACE(c.parameter);
    // Starts at the opposite of the expected answer, so a call that reports success without
    // writing is noticed.
    bool value = !c.expected;
    EXPECT_TRUE(op->ResolveBoolParameter(host, c.parameter, &value));
    EXPECT_EQ(value, c.expected);
  }

  // A blob read as a string replaces the preset with a fixed placeholder text, not with its bytes.
  KString text("preset");
  EXPECT_TRUE(op->ResolveStringParameter(host, "b", &text));
  EXPECT_STREQ(text.Text(), "<blob>");

  // A vector is not converted to a float: the call returns true and leaves -4.0 in place. Success
  // therefore does not prove that a value was written, and callers should preset a sensible
  // default.
  float preset = -4.0f;
  EXPECT_TRUE(op->ResolveFloatParameter(host, "v", &preset));
  EXPECT_EQ(preset, -4.0f);

  // A reference property resolves neither to a value nor to a property, and a parameter without an
  // entry fails in the same way. The value stays null throughout.
  KitComputed reference;
  EXPECT_FALSE(op->ResolveParameterValue(host, "r", &reference.code, &reference.value));
  KFbxProperty bound;
  EXPECT_FALSE(op->ResolveParameterProperty(host, "r", bound));
  EXPECT_FALSE(op->ResolveParameterValue(host, "missing", &reference.code, &reference.value));
  EXPECT_EQ(reference.value, nullptr);
}

TEST_F(KitBindingTest, ConstantEntriesNeedTheImplementation) {
  // Created straight from the manager, so it belongs to no implementation and there are no
  // constants in which to find Scale.
  KFbxBindingOperator* loose = KFbxBindingOperator::Create(mManager, "loose");
  Bind(loose, "X", "KFbxConstantEntry", "Scale");
  KitComputed untouched;
  // A marker value: a failed resolve must leave the caller's code alone, not just the value.
  untouched.code = -3;
  EXPECT_FALSE(loose->ResolveParameterValue(host, "X", &untouched.code, &untouched.value));
  EXPECT_EQ(untouched.code, -3);
  EXPECT_EQ(untouched.value, nullptr);

  KFbxBindingOperator* op = Operator("c", "AssignOp");
  Bind(op, "X", "KFbxConstantEntry", "Scale");
  // The entry above was bound before this constant existed. The name is looked up when the value
  // is asked for, so Scale has to exist only by the time of Compute.
  KFbxProperty scale = KFbxProperty::Create(implementation->GetConstants(), KFbxGetBuiltInDataType(eDTFloat), "Scale");
  const float value = 0.25f;
  scale.SetValue(&value, eKFbxFloat);
  KitComputed constant;
  Compute(op, host, constant);
  ASSERT_TRUE(constant.ok);
  EXPECT_EQ(constant.code, eKFbxFloat);
  EXPECT_EQ(constant.As<float>(), 0.25f);
  // The parameter also resolves to the property itself, the one under the constants and not a copy
  // on the host.
  KFbxProperty written;
  EXPECT_TRUE(op->ResolveParameterProperty(host, "X", written));
  EXPECT_EQ(written, scale);
}

TEST_F(KitBindingTest, OperatorChainsResolveAndCyclesFail) {
  HostFloat("A", 2.0f);
  KFbxBindingOperator* inner = Operator("inner", "AssignOp");
  Bind(inner, "X", "KFbxPropertyEntry", "A");
  KFbxBindingOperator* outer = Operator("outer", "AddOp");
  // Both parameters take the output of inner, so the sum is 2.0 + 2.0 = 4.0. Reaching the same
  // operator twice side by side must not be mistaken for a cycle.
  Bind(outer, "X", "KFbxOperatorEntry", "inner");
  Bind(outer, "Y", "KFbxOperatorEntry", "inner");
  KitComputed chained;
  Compute(outer, host, chained);
  ASSERT_TRUE(chained.ok);
  EXPECT_EQ(chained.As<float>(), 4.0f);
  // An operator entry yields a computed value with no property behind it, so there is nothing that
  // could be written to.
  KFbxProperty none;
  EXPECT_FALSE(outer->ResolveParameterProperty(host, "X", none));

  // Two operators each taking their value from the other.
  KFbxBindingOperator* ping = Operator("ping", "AssignOp");
  KFbxBindingOperator* pong = Operator("pong", "AssignOp");
  Bind(ping, "X", "KFbxOperatorEntry", "pong");
  Bind(pong, "X", "KFbxOperatorEntry", "ping");
  // Computing ping asks pong, which asks ping again. This has to end in failure without a value,
  // not in endless recursion.
  KitComputed cycle;
  Compute(ping, host, cycle);
  EXPECT_FALSE(cycle.ok);
  EXPECT_EQ(cycle.value, nullptr);
  // A self-reference as well.
  KFbxBindingOperator* self = Operator("self", "AssignOp");
  Bind(self, "X", "KFbxOperatorEntry", "self");
  // The holder can be used again because the failed call before left its value null.
  Compute(self, host, cycle);
  EXPECT_FALSE(cycle.ok);
}

TEST_F(KitBindingTest, RoutineTableHoldsEighteenNames) {
  // Lookup goes by exact spelling, so "SubstractOp" has to be bound in just this form.
  const char* const names[] = {"AssignOp",
                               "ConditionalOperator",
                               "SwitchOperator",
                               "TRSToMatrix",
                               "AddOp",
                               "SubstractOp",
                               "MultiplyOp",
                               "MultiplyDistOp",
                               "OneOverXOp",
                               "PowerOp",
                               "DegreeToRadian",
                               "VectorDegreeToVectorRadian",
                               "SphericalToCartesian",
                               "IsSceneYUp",
                               "SymbolIDOp",
                               "SpotDistributionChooser",
                               "NodePosition",
                               "NodeDirection"};
  EXPECT_EQ(KFbxCountOperatorRoutines(), 18);
  for (const char* name : names) {
    const KFbxOperatorRoutineMaker* maker = KFbxFindOperatorRoutine(name);
    ASSERT_NE(maker, nullptr) << name;
    EXPECT_STREQ(maker->GetRoutineName(), name);
  }
  // Case counts: "addop" does not find AddOp.
  EXPECT_EQ(KFbxFindOperatorRoutine("addop"), nullptr);
  // Registering on top of a full table adds no duplicates.
  RegisterOperatorRoutines();
  EXPECT_EQ(KFbxCountOperatorRoutines(), 18);
  // The table is shared, since these functions take no manager. Left empty, it would make later
  // lookups by name fail, so it has to be filled again before the test ends.
  UnregisterOperatorRoutines();
  EXPECT_EQ(KFbxCountOperatorRoutines(), 0);
  RegisterOperatorRoutines();  // back for the manager still alive
  EXPECT_EQ(KFbxCountOperatorRoutines(), 18);
}

// ---- routines ----

TEST_F(KitBindingTest, FloatRoutines) {
  struct FloatCase {
    const char* function;
    float x, y, expected;
  };
  // PowerOp takes X as the base and Y as the exponent, 2 to the power of 3 = 8; swapped operands
  // would give 9. The rows of one-argument functions carry 0.0 for y.
  const FloatCase cases[] = {
      {"AddOp", 1.5f, 2.0f, 3.5f},      {"SubstractOp", 1.5f, 2.0f, -0.5f},
      {"MultiplyOp", 1.5f, 2.0f, 3.0f}, {"OneOverXOp", 4.0f, 0.0f, 0.25f},
      {"PowerOp", 2.0f, 3.0f, 8.0f},    {"DegreeToRadian", 180.0f, 0.0f, 3.14159274f},
  };
  // Both properties are created once and rewritten for each row, while each row adds an operator
  // of its own that reads the same pair.
  HostFloat("X", 0.0f);
  HostFloat("Y", 0.0f);
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.function);
    host->FindPropertyByName("X").SetValue(&c.x, eKFbxFloat);
    host->FindPropertyByName("Y").SetValue(&c.y, eKFbxFloat);
    KFbxBindingOperator* op = Operator(c.function, c.function);
    Bind(op, "X", "KFbxPropertyEntry", "X");
    // Y is bound for the one-argument functions too; the extra entry does not disturb them.
    Bind(op, "Y", "KFbxPropertyEntry", "Y");
    KitComputed out;
    Compute(op, host, out);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.code, eKFbxFloat);
    EXPECT_FLOAT_EQ(out.As<float>(), c.expected);
  }

  // A Vector bound to "Y" reads as zero and still succeeds.
  HostProperty("V", eDTVector, nullptr, 0);
  // X still holds 180.0 from the last row and has to be reset for the sum 1.5 + 0 = 1.5.
  const float x = 1.5f;
  host->FindPropertyByName("X").SetValue(&x, eKFbxFloat);
  KFbxBindingOperator* op = Operator("mixed", "AddOp");
  Bind(op, "X", "KFbxPropertyEntry", "X");
  Bind(op, "Y", "KFbxPropertyEntry", "V");
  KitComputed out;
  Compute(op, host, out);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.As<float>(), 1.5f);

  // The inverse of "OneOverXOp" writes X back.
  KFbxBindingOperator* inverse = Operator("inv", "OneOverXOp");
  Bind(inverse, "X", "KFbxPropertyEntry", "X");
  // Solves 1 / X = 0.5, so X = 2.0. The result is returned and, with the default writeBack, also
  // stored in the host's X.
  const float wanted = 0.5f;
  KitComputed back;
  Inverse(inverse, host, &wanted, back);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.As<float>(), 2.0f);
  EXPECT_EQ(host->FindPropertyByName("X").Get<float>(eKFbxFloat), 2.0f);
  // No inverse for AddOp.
  EXPECT_FALSE(op->ComputeInverse(host, &wanted, &back.value, &back.code, true, 0));
}

TEST_F(KitBindingTest, SwitchOperatorChoosesCasesAndInvertsFloatCases) {
  HostInt("Sel", 2);
  HostFloat("C0", 0.5f);
  HostFloat("C1", 0.25f);
  HostFloat("C2", 0.75f);
  HostFloat("Def", 9.0f);
  // Sel is 2 and there is no entry for case_2 yet, so the first computation falls back to the
  // default, 9.0. That C2 exists on the host does not help until it is bound.
  KFbxBindingOperator* op = Operator("switch", "SwitchOperator");
  Bind(op, "switch", "KFbxPropertyEntry", "Sel");
  Bind(op, "case_0", "KFbxPropertyEntry", "C0");
  Bind(op, "case_1", "KFbxPropertyEntry", "C1");
  Bind(op, "default", "KFbxPropertyEntry", "Def");
  {
    KitComputed out;
    Compute(op, host, out);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.As<float>(), 9.0f);
  }
  // Properties are read afresh on each computation: the same operator now picks case_1 and returns
  // 0.25.
  const int32_t one = 1;
  host->FindPropertyByName("Sel").SetValue(&one, eKFbxInteger);
  {
    KitComputed out;
    Compute(op, host, out);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.As<float>(), 0.25f);
  }

  // From here on 2 is a case of its own, which the inverse can find.
  Bind(op, "case_2", "KFbxPropertyEntry", "C2");
  struct InverseCase {
    float wanted;
    int32_t expected;
  };
  // The inverse searches the cases for the wanted float and returns the number of the one that
  // holds it, so 0.75 leads to case_2 and gives 2. Sel begins at 1 and each row changes it, so a
  // missing write-back would show.
  for (const InverseCase& c : {InverseCase{0.75f, 2}, InverseCase{0.5f, 0}, InverseCase{0.25f, 1}}) {
    SCOPED_TRACE(c.wanted);
    KitComputed out;
    Inverse(op, host, &c.wanted, out);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.code, eKFbxInteger);
    EXPECT_EQ(out.As<int32_t>(), c.expected);
    EXPECT_EQ(host->FindPropertyByName("Sel").GetInt(), c.expected);
  }
}

// Failure and value are separate here. Without a predicate entry the ifFalse source is computed
// and 2.0 is handed out, although the call returns false, so the holder still has to free it.
TEST_F(KitBindingTest, ConditionalWithoutPredicateComputesIfFalseAndFails) {
  HostFloat("T", 1.0f);
  HostFloat("F", 2.0f);
  KFbxBindingOperator* op = Operator("cond", "ConditionalOperator");
  Bind(op, "ifTrue", "KFbxPropertyEntry", "T");
  Bind(op, "ifFalse", "KFbxPropertyEntry", "F");
  KitComputed out;
  Compute(op, host, out);
  EXPECT_FALSE(out.ok);
  ASSERT_NE(out.value, nullptr);
  EXPECT_EQ(out.As<float>(), 2.0f);

  const bool yes = true;
  HostProperty("P", eDTBool, &yes, eKFbxBool);
  Bind(op, "predicate", "KFbxPropertyEntry", "P");
  // A fresh holder, because the first one still owns the 2.0.
  KitComputed chosen;
  Compute(op, host, chosen);
  ASSERT_TRUE(chosen.ok);
  EXPECT_EQ(chosen.As<float>(), 1.0f);
}

TEST_F(KitBindingTest, SpotDistributionMapsOneToFour) {
  HostInt("D", 0);
  KFbxBindingOperator* op = Operator("spot", "SpotDistributionChooser");
  Bind(op, "X", "KFbxPropertyEntry", "D");
  // Each row is an input and its expected output: 1 becomes 4, the other three pass unchanged.
  const int32_t cases[][2] = {{0, 0}, {1, 4}, {2, 2}, {3, 3}};
  for (const auto& c : cases) {
    host->FindPropertyByName("D").SetValue(&c[0], eKFbxInteger);
    KitComputed out;
    Compute(op, host, out);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.code, eKFbxInteger);
    EXPECT_EQ(out.As<int32_t>(), c[1]) << c[0];
  }
}

TEST_F(KitBindingTest, IsSceneYUpFollowsTheSceneAxisSystem) {
  // No entries are bound: the answer depends on the scene of the object passed to Compute.
  KFbxBindingOperator* op = Operator("up", "IsSceneYUp");
  struct UpCase {
    int up;
    bool expected;
  };
  // Of the up values 1, 2 and 3, only 3 gives false.
  for (const UpCase& c : {UpCase{2, true}, UpCase{1, true}, UpCase{3, false}}) {
    SCOPED_TRACE(c.up);
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    KFbxAxisConvention axes;
    ASSERT_TRUE(axes.Build(c.up, 1, 0));
    scene->GetGlobalSettings()->SetAxisSystem(axes);
    KFbxObject* member = KFbxObject::Create(mManager, "member");
    // This connection is what places the member in the scene.
    scene->ConnectSrcObject(member);
    KitComputed out;
    Compute(op, member, out);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.code, eKFbxBool);
    EXPECT_EQ(out.As<bool>(), c.expected);
  }
  // The host is connected to no scene, so there is no axis system to ask and the computation
  // fails.
  KitComputed outside;
  Compute(op, host, outside);
  EXPECT_FALSE(outside.ok);
}

TEST_F(KitBindingTest, MultiplyDistOpWorksInMetres) {
  // 254 in the unit of scale 1.0 is 2.54 m, and times the factor 2.0 that makes 5.08. The result
  // is a plain float, not a distance.
  const KFbxDistance distance(254.0f, KFbxUnitScale{1.0, 1.0});
  HostProperty("Dist", eDTDistance, &distance, eKFbxDistance);
  HostFloat("Factor", 2.0f);
  KFbxBindingOperator* op = Operator("dist", "MultiplyDistOp");
  Bind(op, "X", "KFbxPropertyEntry", "Dist");
  Bind(op, "Y", "KFbxPropertyEntry", "Factor");
  KitComputed out;
  Compute(op, host, out);
  ASSERT_TRUE(out.ok);
  EXPECT_FLOAT_EQ(out.As<float>(), 5.08f);

  // With index 1 the whole wanted length goes into the distance, 1.0 m = 100.0 in its unit, and
  // Factor is set from 2.0 to 1.0 so that the product still comes to 1 m.
  const float metre = 1.0f;
  KitComputed back;
  Inverse(op, host, &metre, back, 1);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.code, eKFbxFloat);
  EXPECT_FLOAT_EQ(back.As<float>(), 100.0f);
  const KFbxDistance written = host->FindPropertyByName("Dist").Get<KFbxDistance>(eKFbxDistance);
  EXPECT_FLOAT_EQ(written.value, 100.0f);
  EXPECT_EQ(written.unit.scaleFactor, 1.0);
  EXPECT_EQ(host->FindPropertyByName("Factor").Get<float>(eKFbxFloat), 1.0f);

  // An index this routine does not solve for counts as success but yields no value, so callers
  // have to check the pointer too.
  KitComputed other;
  Inverse(op, host, &metre, other, 7);
  EXPECT_TRUE(other.ok);
  EXPECT_EQ(other.value, nullptr);
}

TEST_F(KitBindingTest, SymbolIdsAreStablePerText) {
  const KString first("uvA"), second("uvB");
  KFbxProperty entry = HostProperty("Entry", eDTKString, &first, eKFbxString);
  KFbxBindingOperator* op = Operator("sym", "SymbolIDOp");
  Bind(op, "StringEntry", "KFbxPropertyEntry", "Entry");
  // Rewrites one property and computes again with one operator, so that a change of id can come
  // only from the text. Returns -1 when no value came back.
  auto idOf = [&](const KString& text) {
    entry.SetValue(&text, eKFbxString);
    KitComputed out;
    Compute(op, host, out);
    EXPECT_TRUE(out.ok);
    return out.value ? out.As<int32_t>() : -1;
  };
  // The texts run A, A, B, A. The last call shows that meeting a second text does not renumber the
  // first; the numbers themselves are left open.
  const int32_t a = idOf(first);
  EXPECT_EQ(idOf(first), a);
  EXPECT_NE(idOf(second), a);
  EXPECT_EQ(idOf(first), a);
}

TEST_F(KitBindingTest, NodePositionIsTheGlobalTranslation) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "node");
  ASSERT_NE(node, nullptr);
  // Only the local translation is set, so the global one comes to the same 1, 2, 3.
  KitSetVector(node->LclTranslation, 1.0, 2.0, 3.0);
  KFbxProperty target = HostProperty("Target", eDTKString, nullptr, 0);
  // The node is found as the object connected to the property; the property's own string plays no
  // part.
  ASSERT_TRUE(target.ConnectSourceObject(node));
  KFbxBindingOperator* op = Operator("pos", "NodePosition");
  Bind(op, "NodePosition", "KFbxPropertyEntry", "Target");
  KitComputed out;
  Compute(op, host, out);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.code, eKFbxVector4);
  // The value is four doubles, and the fourth is expected to be 0.0, not 1.0.
  const double* v = static_cast<const double*>(out.value);
  EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{1.0, 2.0, 3.0, 0.0}));

  // Without an entry there is no node to take a direction from, so the computation fails.
  KFbxBindingOperator* unbound = Operator("dir", "NodeDirection");
  KitComputed none;
  Compute(unbound, host, none);
  EXPECT_FALSE(none.ok);
}

// ---- environment and swatch scene ----

TEST_F(KitSceneTest, SwatchSceneMatchesAssetsByTypeAndName) {
  KFbxSwatchScene* swatch = KFbxSwatchScene::Create(mManager, "swatch");
  ASSERT_NE(swatch, nullptr);
  for (const char* name : {"Scene", "Settings", "description", "asset_type", "asset_render"})
    EXPECT_STREQ(swatch->FindPropertyByName(name).GetString().Text(), "") << name;
  EXPECT_STREQ(swatch->Scene.GetDataType().GetName(), "XRefUrl");

  // Keeps the type in a dynamic InternalType property. A null type leaves the property out
  // altogether, which is a case of its own below.
  auto asset = [&](const char* name, const char* type) {
    KFbxObject* object = KFbxObject::Create(mManager, name);
    if (type) {
      const KString text(type);
      KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTKString), "InternalType")
          .SetValue(&text, eKFbxString);
    }
    return object;
  };
  // As long as neither asset_type nor asset_render has been set, the object matches with 1. A null
  // object gives 0.
  KFbxObject* any = asset("any", "Material");
  EXPECT_EQ(swatch->MatchAsset(any), 1);
  EXPECT_EQ(swatch->MatchAsset(nullptr), 0);

  // The names form one string with a colon between them.
  const KString type("Material"), names("Alpha:Bravo");
  swatch->asset_type.SetValue(&type, eKFbxString);
  swatch->asset_render.SetValue(&names, eKFbxString);
  struct MatchCase {
    const char* name;
    const char* type;
    int expected;
  };
  // A result of 1 means that type and name fit, 2 that the type fits but the name is not listed,
  // and 0 that the type differs or is absent, whatever the name. "Bra" gives 2 because names are
  // compared whole, not as the beginning of "Bravo".
  const MatchCase cases[] = {{"Bravo", "Material", 1}, {"Alpha", "Material", 1}, {"Charlie", "Material", 2},
                             {"Bravo", "Light", 0},    {"Bravo", nullptr, 0},    {"Bra", "Material", 2}};
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + (c.type ? c.type : "-"));
    EXPECT_EQ(swatch->MatchAsset(asset(c.name, c.type)), c.expected);
  }

  // The instance keeps a link to its source. Once renamed to "Other" it would rate 2 by its own
  // name, but it gives 1, so the match takes the source into account.
  KFbxObject* source = asset("Bravo", "Material");
  KFbxObject* instance = source->Clone(1);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->GetInstanceSource(), source);
  instance->SetName("Other");
  EXPECT_EQ(swatch->MatchAsset(instance), 1);
}

TEST_F(KitSceneTest, EnvironmentProvidesLightingThroughItsDynamicProperty) {
  KFbxEnvironment* environment = KFbxEnvironment::Create(mManager, "env");
  ASSERT_NE(environment, nullptr);
  // The answer is looked up in a dynamic property of the same name. Without one it is false; once
  // the property exists, its current value decides, so it can be added and changed at any time.
  EXPECT_FALSE(environment->ProvidesLighting());
  KFbxProperty lighting =
      KFbxProperty::CreateOnObject(environment, KFbxGetBuiltInDataType(eDTBool), "ProvidesLighting");
  const bool yes = true, no = false;
  lighting.SetValue(&yes, eKFbxBool);
  EXPECT_TRUE(environment->ProvidesLighting());
  lighting.SetValue(&no, eKFbxBool);
  EXPECT_FALSE(environment->ProvidesLighting());

  KFbxExposureControl* exposure = KFbxExposureControl::Create(mManager, "exp");
  ASSERT_NE(exposure, nullptr);
  EXPECT_STREQ(KFbxExposureControl::ClassId().GetFbxTypeName(), "ExposureControl");
}

}  // namespace
