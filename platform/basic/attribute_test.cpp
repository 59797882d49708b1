/*
 * Exercises AttributeManager and AttributeTypeRegistry through their public calls. The tests cover
 * sharing one attribute by name, growth and compaction of values, exact exception messages, deep
 * copy, permutation, and a round trip of values through raw bytes and the registry's factories.
 */
#include <gtest/gtest.h>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/attribute_type_registry.h"
#include "platform/basic/uuid.h"

namespace lithra {
namespace {

TEST(AttributeManager, FindOrCreateSharesOneAttributeAndFollowsElements) {
    AttributeManager manager;
    manager.resize(3);
    auto weights =
        manager.find_or_create_attribute<VariableAttribute, double>("weight", 1.5, {true, false});
    EXPECT_EQ(weights->nb_elements(), 3u);
    EXPECT_EQ(weights->value(2), 1.5);
    weights->set_value(1, 4.0);

    // The second call, with default 9.0 and default flags, returns the existing attribute, so the
    // first creation's default and flags stay in force.
    auto same = manager.find_or_create_attribute<VariableAttribute, double>("weight", 9.0);
    EXPECT_EQ(same.get(), weights.get());
    EXPECT_EQ(same->default_value(), 1.5);
    EXPECT_TRUE(same->properties().assignable);
    EXPECT_FALSE(same->properties().interpolable);

    // Growing fills the two new elements with the default 1.5.
    manager.resize(5);
    EXPECT_EQ(weights->nb_elements(), 5u);
    EXPECT_EQ(weights->value(4), 1.5);

    weights->set_value(3, 7.0);
    // Values are [1.5, 4.0, 1.5, 7.0, 1.5]. Deleting 0 and 3 keeps old elements 1, 2 and 4, which
    // gives 4.0, 1.5, 1.5.
    manager.delete_elements({true, false, false, true, false});
    ASSERT_EQ(manager.nb_elements(), 3u);
    EXPECT_EQ(weights->value(0), 4.0);
    EXPECT_EQ(weights->value(1), 1.5);
    EXPECT_EQ(weights->value(2), 1.5);
}

TEST(AttributeManager, MismatchedStorageAndMissingAttributeThrowPlatformMessages) {
    AttributeManager manager;
    manager.resize(2);
    manager.find_or_create_attribute<VariableAttribute, double>("value", 0.0);
    try {
        // "value" holds doubles, so the cast to VariableAttribute<int> fails and the storage
        // message is thrown.
        manager.find_or_create_attribute<VariableAttribute, int>("value", 0);
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(error.what(),
                     "[AttributeManager::find_or_create_attribute] Do not instantiate an "
                     "attribute if an instantiated attribute of the same name with different "
                     "storage already exists.");
    }
    try {
        // The absent name is caught by find_generic_attribute, which is why the message carries
        // the find_attribute tag.
        manager.find_attribute<double>("absent");
        FAIL();
    } catch (const QuarzelException& error) {
        EXPECT_STREQ(error.what(),
                     "[AttributeManager::find_attribute] You have to create an attribute "
                     "before using it. See find_or_create_attribute method and derived classes "
                     "of ReadOnlyAttribute.");
    }
    // The attribute exists, but the cast to ReadOnlyAttribute<int> fails, and that throws the type
    // message instead.
    EXPECT_THROW(manager.find_attribute<int>("value"), QuarzelException);
    EXPECT_TRUE(manager.attribute_exists("value"));
    manager.delete_attribute("value");
    EXPECT_FALSE(manager.attribute_exists("value"));
}

TEST(AttributeManager, CopyIsDeepAndPermutationMovesValues) {
    AttributeManager manager;
    manager.resize(3);
    auto ids = manager.find_or_create_attribute<VariableAttribute, index_t>("id", NO_ID);
    for (index_t i = 0; i < 3; ++i) ids->set_value(i, i * 10);

    AttributeManager copy;
    copy.copy(manager);
    // This write comes after the copy, so the copy still reads 0 at element 0.
    ids->set_value(0, 99);
    EXPECT_EQ(copy.find_attribute<index_t>("id")->value(0), 0u);

    const index_t new_to_old[] = {2, 0, 1};
    // New element 0 is old 2 (20), new 1 is old 0 (99, written above), and new 2 is old 1 (10).
    manager.permute_elements(new_to_old);
    EXPECT_EQ(ids->value(0), 20u);
    EXPECT_EQ(ids->value(1), 99u);
    EXPECT_EQ(ids->value(2), 10u);
}

TEST(AttributeTypeRegistry, RebuildsAttributesFromRawBytes) {
    AttributeManager manager;
    manager.resize(2);
    uuid first;
    auto ids = manager.find_or_create_attribute<VariableAttribute, uuid>("ids", first, {true, true});
    uuid second;
    ids->set_value(1, second);

    // The value type is looked up by the name under which uuid was registered.
    const auto type_name = AttributeTypeRegistry::type_name(ids->value_type());
    ASSERT_TRUE(type_name.has_value());
    auto rebuilt = AttributeTypeRegistry::make_attribute(*type_name, "ids", ids->properties(),
                                                         ids->raw_default_value(),
                                                         ids->raw_values());
    AttributeManager loaded;
    loaded.resize(2);
    // adopt_attribute succeeds only if the rebuilt attribute has two values, matching loaded's
    // count.
    loaded.adopt_attribute(rebuilt);
    auto read = loaded.find_attribute<uuid>("ids");
    EXPECT_EQ(read->value(0), first);
    EXPECT_EQ(read->value(1), second);
    // An unknown name throws before any byte size is checked.
    EXPECT_THROW(AttributeTypeRegistry::make_attribute("no-such-type", "x", {}, {}, {}),
                 QuarzelException);
    const char three_bytes[3] = {};
    // Three bytes cannot form exactly one float64 default value, so the size check throws.
    EXPECT_THROW(AttributeTypeRegistry::make_attribute("float64", "x", {},
                                                       absl::MakeConstSpan(three_bytes, 3), {}),
                 QuarzelException);
}

}  // namespace
}  // namespace lithra
