// Mutated documents: a rich seed document with bytes replaced, numbers
// changed and elements cut. Every read must end (with messages), never crash;
// the sanitized twin of this test checks memory and undefined behaviour.
#include "interchange/formats/collada/tests/KitColladaFixture.h"

#include <random>

namespace {

// The first argument holds the libraries, the second the nodes of the scene. Nearly every part is
// reached through an id from another one, for example node n to material m to effect e to image
// img, so a small edit often breaks a link as well as a value.
std::string FuzzSeedDocument() {
  // The counts agree with the data, so the seed itself reads without errors: the polylist's vcount
  // "3 3" with two offsets needs 6 * 2 = 12 indices, and p holds twelve. Anyone adding a section
  // must keep such sums right, or the check on the unedited seed fails.
  return KitColladaTest::SceneDocument(
      "<library_animation_clips><animation_clip id=\"clip\"><instance_animation url=\"#an\"/></animation_clip>"
      "</library_animation_clips>"
      "<library_animations><animation id=\"an\"><source id=\"at\"><float_array count=\"3\">0 1 2</float_array>"
      "<technique_common><accessor count=\"3\" stride=\"1\"/></technique_common></source><source id=\"av\">"
      "<float_array count=\"3\">1 2 3</float_array><technique_common><accessor count=\"3\" stride=\"1\"/>"
      "</technique_common></source><source id=\"ai\"><Name_array count=\"3\">BEZIER LINEAR STEP</Name_array>"
      "<technique_common><accessor count=\"3\"/></technique_common></source><source id=\"ain\"><float_array>"
      "0 0 1 1 2 2</float_array><technique_common><accessor count=\"3\" stride=\"2\"/></technique_common></source>"
      "<sampler id=\"as\"><input semantic=\"INPUT\" source=\"#at\"/><input semantic=\"OUTPUT\" source=\"#av\"/>"
      "<input semantic=\"INTERPOLATION\" source=\"#ai\"/><input semantic=\"IN_TANGENT\" source=\"#ain\"/>"
      "<input semantic=\"OUT_TANGENT\" source=\"#ain\"/></sampler><channel source=\"#as\" target=\"n/translate.X\"/>"
      "</animation></library_animations>"
      "<library_images><image id=\"img\"><init_from>./a%20b.png</init_from></image></library_images>"
      "<library_effects><effect id=\"e\"><profile_COMMON><newparam sid=\"s\"><surface><init_from>img</init_from>"
      "</surface></newparam><newparam sid=\"p\"><sampler2D><source>s</source></sampler2D></newparam><technique>"
      "<phong><diffuse><texture texture=\"p\"/></diffuse><transparent opaque=\"RGB_ZERO\"><color>1 1 1 1</color>"
      "</transparent><transparency><float>0.5</float></transparency></phong></technique></profile_COMMON></effect>"
      "</library_effects><library_materials><material id=\"m\"><instance_effect url=\"#e\"/></material>"
      "</library_materials>"
      "<library_cameras><camera id=\"c\"><optics><technique_common><perspective><xfov>40</xfov>"
      "<aspect_ratio>1.5</aspect_ratio></perspective></technique_common></optics></camera></library_cameras>"
      "<library_lights><light id=\"l\"><technique_common><spot><color>1 1 1</color><falloff_angle>30"
      "</falloff_angle></spot></technique_common></light></library_lights>"
      "<library_geometries><geometry id=\"g\"><mesh><source id=\"gp\"><float_array>0 0 0 1 0 0 1 1 0 0 1 0"
      "</float_array><technique_common><accessor count=\"4\" stride=\"3\"/></technique_common></source>"
      "<source id=\"gn\"><float_array>0 0 1</float_array><technique_common><accessor count=\"1\" stride=\"3\"/>"
      "</technique_common></source><vertices id=\"gv\"><input semantic=\"POSITION\" source=\"#gp\"/></vertices>"
      "<polylist count=\"2\" material=\"s\"><input semantic=\"VERTEX\" source=\"#gv\" offset=\"0\"/><input "
      "semantic=\"NORMAL\" source=\"#gn\" offset=\"1\"/><vcount>3 3</vcount><p>0 0 1 0 2 0 0 0 2 0 3 0</p>"
      "</polylist><lines count=\"1\"><input semantic=\"VERTEX\" source=\"#gv\"/><p>0 1</p></lines></mesh>"
      "</geometry></library_geometries>"
      "<library_controllers><controller id=\"k\"><skin source=\"#g\"><bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 "
      "0 0 0 1</bind_shape_matrix><source id=\"kj\"><Name_array>j</Name_array><technique_common><accessor "
      "count=\"1\"/></technique_common></source><source id=\"kw\"><float_array>1</float_array><technique_common>"
      "<accessor count=\"1\"/></technique_common></source><joints><input semantic=\"JOINT\" source=\"#kj\"/>"
      "</joints><vertex_weights count=\"4\"><input semantic=\"JOINT\" source=\"#kj\" offset=\"0\"/><input "
      "semantic=\"WEIGHT\" source=\"#kw\" offset=\"1\"/><vcount>1 1 1 1</vcount><v>0 0 0 0 0 0 0 0</v>"
      "</vertex_weights></skin></controller></library_controllers>"
      "<library_nodes><node id=\"ln\"><node id=\"lc\"/></node></library_nodes>",
      "<node id=\"n\"><translate sid=\"translate\">1 2 3</translate><rotate sid=\"rotateZ\">0 0 1 30</rotate>"
      "<instance_geometry url=\"#g\"><bind_material><technique_common><instance_material symbol=\"s\" "
      "target=\"#m\"/></technique_common></bind_material></instance_geometry><instance_node url=\"#ln\"/></node>"
      "<node id=\"j\" sid=\"j\" type=\"JOINT\"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
      "<node id=\"sk\"><instance_controller url=\"#k\"/></node></node>"
      "<node id=\"cam\"><lookat>0 0 5 0 0 0 0 1 0</lookat><instance_camera url=\"#c\"/></node>"
      "<node id=\"lt\"><instance_light url=\"#l\"/></node>");
}

TEST_F(KitColladaTest, MutatedDocumentsEndWithoutCrashing) {
  const std::string seed = FuzzSeedDocument();
  // The unedited seed has to read without errors first. If it were already rejected, the edited
  // copies might stop at the same early point and leave most of the reader untested.
  Read(seed);
  ASSERT_FALSE(HasMessage("ERROR")) << Messages();
  // A fixed generator: the same mutations on every machine.
  std::mt19937 random(20261215u);
  // The values aim at limits: a negative index, the largest 32-bit integer, a number too large for
  // a double, an empty string, and a reference with no id after the "#". The entity "&amp;" is
  // valid in XML text and reaches the reader as a single character.
  static const char* const kReplacements[] = {"-1", "2147483647", "99999", "0", "1e400", "", "#", "&amp;", "x"};
  for (int round = 0; round < 300; ++round) {
    // Each round starts from the seed again, so damage does not build up from one round to the
    // next. Only the one to four edits within a round add up.
    std::string text = seed;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The size is read again for each edit, since the edits before it may have changed the
      // length. Numbers are taken with a plain remainder, because the standard fixes the output of
      // mt19937 but not that of its distribution classes. Adding or removing a draw changes the
      // mutations that follow it.
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:  // a number or word replaced
          // One to three characters are replaced wherever the position falls, so this also hits
          // tag names, quotes and ids. Near the end of the text, replace shortens the count by
          // itself.
          text.replace(at, 1 + random() % 3, kReplacements[random() % (sizeof kReplacements / sizeof *kReplacements)]);
          break;
        case 1:  // a digit changed
          // The cast is needed because isdigit is undefined for negative char values. When the
          // position is not on a digit, this edit does nothing. Otherwise the markup stays well
          // formed and only a count, index, coordinate or id changes, which gets past the XML
          // parser to the code behind it.
          if (std::isdigit(static_cast<unsigned char>(text[at]))) text[at] = char('0' + random() % 10);
          break;
        case 2:  // a span cut
          // Cuts 0 to 39 characters, limited to what is left of the text. Most cuts go through a
          // tag, which tests how the reader handles text that is no longer well-formed XML.
          text.erase(at, std::min<size_t>(text.size() - at, random() % 40));
          break;
        default:  // an element duplicated
          // Looks for the next node tag at or after the position and puts an instance of node "n"
          // right behind it. Behind the tag of "n" itself this makes a node that contains itself.
          // Inside the library node "ln", which "n" instances, the loop runs through two nodes. If
          // no node tag follows, the text stays as it is.
          if (const size_t open = text.find("<node", at); open != std::string::npos) {
            const size_t close = text.find('>', open);
            if (close != std::string::npos) text.insert(close + 1, "<instance_node url=\"#n\"/>");
          }
      }
    }
    // The result is deliberately not checked, since a mutated document may be read or refused.
    // What counts is that Read returns for each of the 300 texts.
    bool ok = false;
    Read(text, &ok);
  }
}

}  // namespace
