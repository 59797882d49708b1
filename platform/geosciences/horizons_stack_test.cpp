/*
 * Tests a two-dimensional horizons stack built through HorizonsStackBuilder as a chain of horizons
 * and stratigraphic units. The tests check that above and under agree from both sides and that a
 * new relation drops the ones it contradicts. They check that cycles, uuids of the wrong kind or
 * never added, and duplicates are refused without changing the stack. They also check that copy
 * through a uuid mapping and clone give stacks independent of the original.
 */
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/geosciences/horizons_stack_builder.h"

namespace lithra {
namespace {

// H1 / U1 / H2 / U2 / H3 from top to base.
class HorizonsStackChain : public ::testing::Test {
protected:
    HorizonsStackChain() {
        builder.set_horizon_above(h1, u1);
        builder.set_horizon_under(h2, u1);
        builder.set_horizon_above(h2, u2);
        builder.set_horizon_under(h3, u2);
    }

    // Declaration order matters: members are initialized in this order, so stack exists before
    // builder binds to it, and all five uuids exist before the constructor body links them.
    HorizonsStack<2> stack;
    HorizonsStackBuilder<2> builder{stack};
    const uuid h1 = builder.add_horizon();
    const uuid u1 = builder.add_stratigraphic_unit();
    const uuid h2 = builder.add_horizon();
    const uuid u2 = builder.add_stratigraphic_unit();
    const uuid h3 = builder.add_horizon();
};

TEST_F(HorizonsStackChain, AboveAndUnderAgreeBothWays) {
    EXPECT_EQ(stack.nb_horizons(), 3u);
    EXPECT_EQ(stack.nb_stratigraphic_units(), 2u);
    std::vector<uuid> order;
    for (const auto& horizon : stack.horizons())
        order.push_back(horizon.id());
    // horizons() is compared with the top-to-base order, which is also the insertion order here,
    // so the test does not tell the two apart; units are not part of it.
    EXPECT_EQ(order, (std::vector<uuid>{h1, h2, h3}));

    struct Case {
        uuid id;
        absl::optional<uuid> above;
        absl::optional<uuid> under;
    };
    // Each row reads: component, what is directly above it, what is directly under it; the top and
    // the base have nothing on one side.
    const std::vector<Case> cases{{h1, absl::nullopt, u1},
                                  {u1, h1, h2},
                                  {h2, u1, u2},
                                  {u2, h2, h3},
                                  {h3, u2, absl::nullopt}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(stack.above(cases[i].id), cases[i].above) << "case " << i;
        EXPECT_EQ(stack.under(cases[i].id), cases[i].under) << "case " << i;
    }
    // A uuid never added to the stack gives no neighbour rather than throwing.
    EXPECT_EQ(stack.above(uuid{}), absl::nullopt);
}

TEST_F(HorizonsStackChain, NewRelationReplacesTheOnesItContradicts) {
    // H3 becomes the base of U1: H2 loses U1 above it, U2 loses H3 under it.
    builder.set_horizon_under(h3, u1);
    // U1 had H2 under it and H3 had U2 above it; both old pairs are unlinked in both directions,
    // while links not touching U1's base or H3's top stay.
    EXPECT_EQ(stack.under(u1), h3);
    EXPECT_EQ(stack.above(h3), u1);
    EXPECT_EQ(stack.above(h2), absl::nullopt);
    EXPECT_EQ(stack.under(u2), absl::nullopt);
    EXPECT_EQ(stack.under(h2), u2);
    EXPECT_EQ(stack.under(h1), u1);
}

TEST_F(HorizonsStackChain, RefusesCyclesAndForeignComponents) {
    // U2 directly above H1 would close H1 > U1 > H2 > U2 > H1.
    EXPECT_THROW(builder.set_horizon_under(h1, u2), QuarzelException);
    // Two units cannot be linked directly; the next line uses a uuid the stack never received, and
    // add_horizon(h2) reuses an existing id.
    EXPECT_THROW(builder.set_horizon_above(u1, u2), QuarzelException);
    EXPECT_THROW(builder.set_horizon_above(h1, uuid{}), QuarzelException);
    EXPECT_THROW(builder.add_horizon(h2), QuarzelException);
    // u1 is a unit, so asking for it as a horizon throws; the checks after it show the failed
    // calls left the chain unchanged.
    EXPECT_THROW(stack.horizon(u1), QuarzelException);
    EXPECT_EQ(stack.above(h1), absl::nullopt);
    EXPECT_EQ(stack.under(h3), absl::nullopt);
    EXPECT_EQ(stack.nb_horizons(), 3u);
}

TEST_F(HorizonsStackChain, CopyThroughMappingAndClone) {
    builder.set_horizon_name(h2, "top reservoir");
    ModelMapping<BijectiveMapping<uuid, uuid>> mapping;
    // A default-constructed uuid serves as a fresh id for H2 in the copy, while the other four
    // components keep theirs.
    const uuid new_h2;
    for (const auto& id : {h1, h3})
        mapping.mapping(ComponentType{"Horizon"}).map(id, id);
    mapping.mapping(ComponentType{"Horizon"}).map(h2, new_h2);
    for (const auto& id : {u1, u2}) {
        mapping.mapping(ComponentType{"StratigraphicUnit"}).map(id, id);
    }
    HorizonsStack<2> copy;
    HorizonsStackBuilder<2> copy_builder{copy};
    copy_builder.copy(mapping, stack);
    EXPECT_EQ(copy.nb_horizons(), 3u);
    EXPECT_EQ(copy.horizon(new_h2).name(), "top reservoir");
    // Relations are copied through the mapping, so U1 now points at new_h2 instead of h2.
    EXPECT_EQ(copy.under(u1), new_h2);
    EXPECT_EQ(copy.above(new_h2), u1);
    EXPECT_EQ(copy.under(new_h2), u2);
    EXPECT_EQ(copy.above(h3), u2);

    // A horizon without mapping stops the copy before anything is added.
    HorizonsStack<2> other;
    HorizonsStackBuilder<2> other_builder{other};
    ModelMapping<BijectiveMapping<uuid, uuid>> partial;
    partial.mapping(ComponentType{"Horizon"}).map(h1, h1);
    EXPECT_THROW(other_builder.copy(partial, stack), QuarzelException);
    EXPECT_EQ(other.nb_horizons(), 0u);

    const HorizonsStack<2> clone = stack.clone();
    // Changing the original after cloning must leave the clone's relations and names as they were.
    builder.set_horizon_under(h3, u1);
    EXPECT_EQ(clone.under(u1), h2);
    EXPECT_EQ(clone.horizon(h2).name(), "top reservoir");
}

}  // namespace
}  // namespace lithra
